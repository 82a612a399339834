# MovieFileReader reads movies back with libavformat.
target_link_libraries(orvane_test_support PRIVATE PkgConfig::FFMPEG)
# The PipeWire test source; its tests name its formats in PipeWire's own terms.
target_link_libraries(orvane_test_support PUBLIC PkgConfig::PIPEWIRE)
