// What the stand-in runtime was given and asked, one JSON object per line in a file the test
// names, so a test can read back the story afterwards.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zorvek::fake_urbit {

// Where records go; nothing is written while it is empty.
void set_record_path(std::string path);
// Appends one record (with "pid" added) as one line in one write, so a killed runtime loses
// nothing and the lines of stand-ins writing at once never mix.
void record(nlohmann::ordered_json entry);

}  // namespace zorvek::fake_urbit
