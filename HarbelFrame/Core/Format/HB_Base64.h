#pragma once

#include <string>
#include <string_view>

// Standard base64 as preset containers carry it: blanks and line breaks are skipped and '=' ends
// the data. Answers false at any other character outside the alphabet; out then holds the bytes
// decoded before it.
bool decodeBase64(std::string_view text, std::string& out);
