# The window rendered to PNG files over the fakes (scripts/render-window.sh).
add_executable(orvane-render-window ${CMAKE_CURRENT_LIST_DIR}/RenderWindow.cpp)
target_compile_options(orvane-render-window PRIVATE ${ORVANE_WARNINGS})
target_link_libraries(orvane-render-window PRIVATE orvane_test_support)
