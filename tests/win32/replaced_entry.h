#pragma once

// Puts a recording function in place of one entry of the platform layer's call tables
// (platform/win32_api.h) while alive, and gives the function it replaced, for the recorder to call.
template <typename Function> class ReplacedEntry {
public:
    ReplacedEntry(Function& entry, Function replacement) : entry_(entry), original_(entry) { entry_ = replacement; }
    ~ReplacedEntry() { entry_ = original_; }
    ReplacedEntry(const ReplacedEntry&) = delete;
    ReplacedEntry& operator=(const ReplacedEntry&) = delete;

private:
    Function& entry_;
    Function original_;
};
