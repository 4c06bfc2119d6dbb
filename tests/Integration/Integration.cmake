# Integration tests: the built VST3 bundle loaded and driven by the headless host, as a host would.
file(GLOB integration_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(vyr_integration_tests ${integration_sources})
target_compile_definitions(vyr_integration_tests PRIVATE VYR_PLUGIN_BUNDLE="${VYR_PLUGIN_BUNDLE}"
  VYR_DEMO_STATE="${PROJECT_SOURCE_DIR}/tools/HeadlessHost/demo-state.xml"
  VYR_HEADLESS_HOST="$<TARGET_FILE:headless-host>")
target_link_libraries(vyr_integration_tests PRIVATE vyr_headless_host vyr_test_support GTest::gtest ZLIB::ZLIB)
# The loop exports are made by the engine's own oscillator in the test process; the bundle keeps its copy of the
# libraries to itself (its symbols are local), so the two never meet.
target_link_libraries(vyr_integration_tests PRIVATE vyr_oscillators)
# The equalisers' end-to-end test compares what the bundle renders with the designs of the engine's own designers.
target_link_libraries(vyr_integration_tests PRIVATE vyr_effects)
# A legacy preset is converted in the test process, as the loader converts it in a part, before the bundle renders it.
target_link_libraries(vyr_integration_tests PRIVATE vyr_import)
# The bundle brings FFTW, whose planner keeps its tables for the life of the library; when the test unloads the
# bundle, FFTW would go with it and LeakSanitizer would count those tables as lost. The plug-in must not free them
# (fftwf_cleanup would end the plans of anything else in a host using the same library), so the test keeps it loaded.
target_link_libraries(vyr_integration_tests PRIVATE PkgConfig::FFTW3F)
target_link_options(vyr_integration_tests PRIVATE "LINKER:--no-as-needed")
target_compile_options(vyr_integration_tests PRIVATE ${VYR_TEST_COMPILE_OPTIONS})
vyr_precompile_test_headers(vyr_integration_tests)
vyr_batch_test_sources(vyr_integration_tests)
add_dependencies(vyr_integration_tests Tessorin headless-host make-demo-bank)
# The demo piano's test makes the bank as scripts/build.sh does, from the sound font scripts/install-deps.sh installs.
target_compile_definitions(vyr_integration_tests PRIVATE VYR_DEMO_BANK_TOOL="$<TARGET_FILE:make-demo-bank>"
  VYR_DEMO_MIDI="${PROJECT_SOURCE_DIR}/tools/HeadlessHost/demo.mid"
  VYR_DEMO_SOUND_FONT="/usr/share/sounds/sf2/TimGM6mb.sf2"
  VYR_DEMO_SOUND_FONT_LICENCE="/usr/share/doc/timgm6mb-soundfont/copyright")
vyr_add_gtest_cases(vyr_integration_tests integration)

# The command line a new user runs: the demo state and MIDI file rendered through the bundle, one WAV file per
# bus; the main output must be heard.
add_test(NAME headless_host_renders_demo
  COMMAND headless-host render ${VYR_PLUGIN_BUNDLE} ${PROJECT_SOURCE_DIR}/tools/HeadlessHost/demo.mid
          ${CMAKE_CURRENT_BINARY_DIR}/demo-render --block 256 --tail 0.5
          --state-in ${PROJECT_SOURCE_DIR}/tools/HeadlessHost/demo-state.xml)
set_tests_properties(headless_host_renders_demo PROPERTIES
  LABELS integration
  PASS_REGULAR_EXPRESSION "Main Out +peak +-?[0-9]+\\.[0-9]+ dBFS"
  ENVIRONMENT "HOME=${CMAKE_CURRENT_BINARY_DIR}/demo-home;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/demo-home/.config;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/demo-home/.local/share;XDG_STATE_HOME=${CMAKE_CURRENT_BINARY_DIR}/demo-home/.local/state;XDG_CACHE_HOME=${CMAKE_CURRENT_BINARY_DIR}/demo-home/.cache")

# The start-up test writes a user's preferences and sound banks for the host it runs.
target_link_libraries(vyr_integration_tests PRIVATE vyr_filesystem vyr_bank_builder)

# The DAW test (ArdourSessionTest.cpp): Debian's Ardour 7 (scripts/install-deps.sh), its Lua interpreter and
# its VST3 scanner, with the test's Lua scripts.
find_program(VYR_ARDOUR_LUA ardour7-lua REQUIRED)
find_program(VYR_ARDOUR_VST3_SCANNER ardour-vst3-scanner PATHS /usr/lib/ardour7 NO_DEFAULT_PATH REQUIRED)
target_compile_definitions(vyr_integration_tests PRIVATE VYR_ARDOUR_LUA="${VYR_ARDOUR_LUA}"
  VYR_ARDOUR_VST3_SCANNER="${VYR_ARDOUR_VST3_SCANNER}" VYR_ARDOUR_SCRIPTS="${CMAKE_CURRENT_LIST_DIR}/Ardour")
