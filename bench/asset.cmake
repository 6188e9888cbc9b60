# Asset serving per request beside a bare Brotli decode of the same record.
add_executable(tg_asset_bench ${CMAKE_CURRENT_LIST_DIR}/asset_bench.cpp)
target_link_libraries(tg_asset_bench PRIVATE tallyglass_core tallyglass_bundle benchmark::benchmark)
