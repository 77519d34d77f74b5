# Account table benchmark: fill, unchanged refresh and one accepted edit with its save, for
# 10, 100 and 1000 accounts (the edit also for 10000). Run: build-bench/bench/bench_account_table

add_executable(bench_account_table ${CMAKE_CURRENT_LIST_DIR}/bench_account_table.cpp)
target_link_libraries(bench_account_table PRIVATE vantorel benchmark::benchmark)
