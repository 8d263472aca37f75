#include "platform/posix/text/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Commas between items only, a blank after each unless a line was asked
// for, the break before a closing bracket where asked, strings escaped.
TEST(JsonWriter, PlacesCommasAndTheLinesAskedFor) {
  char text[256];
  json_writer json(text, sizeof text);
  json.open_object().line(2).key("a").number(1);
  json.line(2).key("list").open_array().string("x\"y").null().boolean(false).close_array();
  json.line(2).key("none").open_array().close_array();
  json.line(2).key("rows").open_array();
  json.line(4).open_object().key("n").number(18446744073709551615u).close_object();
  json.line(4).open_object().key("n").number(0).line(5).key("m").boolean(true).close_object();
  json.line(2).close_array().line(0).close_object().end();
  EXPECT_EQ(std::string(text), "{\n  \"a\": 1,\n  \"list\": [\"x\\\"y\", null, false],\n"
                               "  \"none\": [],\n  \"rows\": [\n"
                               "    {\"n\": 18446744073709551615},\n"
                               "    {\"n\": 0,\n     \"m\": true}\n  ]\n}\n");
  EXPECT_EQ(json.length(), std::string(text).size());
}

// A buffer keeps what fits and a terminating zero; the length counts all.
TEST(JsonWriter, BufferKeepsWhatFits) {
  char text[6];
  json_writer json(text, sizeof text);
  json.open_array().string("abcdef").close_array();
  EXPECT_EQ(std::string(text), "[\"abc");
  EXPECT_EQ(json.length(), 10u);
}

} // namespace
