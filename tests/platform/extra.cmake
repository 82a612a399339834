# The movie writer's tests read its files back with libavformat.
target_link_libraries(orvane_platform_tests PRIVATE PkgConfig::FFMPEG)
