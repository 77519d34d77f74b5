# Start to the first frame against an empty Qt window of the same size, and an edit with its save
# on large account lists. Run: build-bench/bench/bench_first_frame (see README.md).

add_executable(bench_first_frame_floor ${CMAKE_CURRENT_LIST_DIR}/first_frame_child.cpp)
target_link_libraries(bench_first_frame_floor PRIVATE Qt6::Widgets)

add_executable(bench_first_frame_text_floor ${CMAKE_CURRENT_LIST_DIR}/first_frame_child.cpp)
target_compile_definitions(bench_first_frame_text_floor PRIVATE VANTOREL_FIRST_FRAME_TEXT_FLOOR)
target_link_libraries(bench_first_frame_text_floor PRIVATE Qt6::Widgets)

add_executable(bench_first_frame_window ${CMAKE_CURRENT_LIST_DIR}/first_frame_child.cpp)
target_compile_definitions(bench_first_frame_window PRIVATE VANTOREL_FIRST_FRAME_WINDOW)
target_link_libraries(bench_first_frame_window PRIVATE vantorel)

add_executable(bench_first_frame ${CMAKE_CURRENT_LIST_DIR}/bench_first_frame.cpp)
target_link_libraries(bench_first_frame PRIVATE vantorel)
target_compile_definitions(bench_first_frame PRIVATE
    VANTOREL_BENCH_FLOOR="$<TARGET_FILE:bench_first_frame_floor>"
    VANTOREL_BENCH_TEXT_FLOOR="$<TARGET_FILE:bench_first_frame_text_floor>"
    VANTOREL_BENCH_WINDOW="$<TARGET_FILE:bench_first_frame_window>"
    VANTOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench_first_frame bench_first_frame_floor bench_first_frame_text_floor bench_first_frame_window)
