#include "launch_fixture.h"

void LaunchTestCase::init() {
    env = std::make_unique<TestEnvironment>();
    w = std::make_unique<LaunchWindow>();
}

void LaunchTestCase::cleanup() {
    w.reset();
    env.reset();
}
