# The download engine's own files, relative to downloads/; downloads/CMakeLists.txt
# builds them into pagiro_downloads.
set(PAGIRO_ENGINE_SOURCES
  engine/content_range.cpp
  engine/download_book.cpp
  engine/download_engine.cpp
  engine/engine_core.cpp
  engine/event_delivery.cpp
  engine/image_check.cpp
  engine/retry_after.cpp
  engine/transfer.cpp
  engine/transfer_driver.cpp
  engine/validator_file.cpp
)
