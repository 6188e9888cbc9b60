# The start-up benchmark's floor: a minimal WebKitGTK host showing the same page
# from the same bundle.
add_executable(tg_webkit_floor ${CMAKE_CURRENT_LIST_DIR}/webkit_floor.cpp ${CMAKE_SOURCE_DIR}/shell/profile.cpp)
target_link_libraries(tg_webkit_floor PRIVATE tallyglass_core tallyglass_bundle PkgConfig::GTK PkgConfig::WEBKIT)
