# FakeUi: the program's logic without a window.
add_library(pagiro_test_app STATIC fake_ui.cpp)
target_include_directories(pagiro_test_app PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
target_link_libraries(pagiro_test_app PUBLIC pagiro_app Threads::Threads PRIVATE pagiro_warnings)
