# JUCE 7 from Debian's juce-modules-source. The modules the engine needs are compiled once into
# vyr_juce; other targets see JUCE's headers and definitions through it without recompiling JUCE.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(vyr_juce STATIC)
target_link_libraries(vyr_juce
  PRIVATE juce::juce_core juce::juce_events juce::juce_data_structures
  PUBLIC juce::juce_recommended_config_flags)
target_compile_definitions(vyr_juce PUBLIC
  JUCE_STANDALONE_APPLICATION=0
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_include_directories(vyr_juce INTERFACE $<TARGET_PROPERTY:vyr_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vyr_juce INTERFACE $<TARGET_PROPERTY:vyr_juce,COMPILE_DEFINITIONS>)
