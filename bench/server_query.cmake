# Benchmark: one server query round trip through the pool and the result signal, beside a direct
# call and a bare blocking socket exchange with the same local server.

add_executable(bench_server_query ${CMAKE_CURRENT_LIST_DIR}/bench_server_query.cpp)
target_link_libraries(bench_server_query PRIVATE vantorel benchmark::benchmark)
