# The editor core's sources, relative to the source tree: the same files build
# hosted (tests, posix), for real mode and for the fuzz target.
set(ZANTYPE_CORE_SOURCES
  core/terminal/text_builder.cpp
  core/terminal/screen.cpp
  core/terminal/prompt.cpp
  core/terminal/line_buffer.cpp
  core/partitions/partition_types.cpp
  core/partitions/boot_sectors.cpp
  core/partitions/unit_letter.cpp
  core/partitions/table_checks.cpp
  core/editor/disk_calls.cpp
  core/editor/unit_driver.cpp
  core/editor/listing.cpp
  core/editor/type_change.cpp
  core/editor/dialogue.cpp
  core/editor/program.cpp
)
