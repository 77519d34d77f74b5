# Fuzz target for the server reply parsing (Qt-free; clang with libFuzzer).
add_executable(fuzz_server_reply ${CMAKE_CURRENT_LIST_DIR}/fuzz_server_reply.cpp)
target_include_directories(fuzz_server_reply PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
target_compile_features(fuzz_server_reply PRIVATE cxx_std_20)
target_compile_options(fuzz_server_reply PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
target_link_options(fuzz_server_reply PRIVATE -fsanitize=fuzzer,address,undefined)
