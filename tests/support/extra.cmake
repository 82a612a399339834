# MovieFileReader reads movies back with libavformat.
target_link_libraries(orvane_test_support PRIVATE PkgConfig::FFMPEG)
