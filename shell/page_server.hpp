// The page server: what the window answers for an address of the program's own scheme.
//
// Only addresses of the program's own origin (page_origin.hpp) are answered from the page files,
// with their fallbacks and content type (web/native/asset_provider.hpp); the query and fragment
// are not part of the path. Everything else, and a path that no page file answers, is "not
// found". No window is needed, so it is tested without one; gtk_shell.cpp hands each request of
// the scheme here and sends the answer as it is.
//
//   PageResponse answer = answer_page_request(files, "zorvek://localhost/index.html?x=1");
//   // answer.status == 200, answer.content_type == "text/html"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/native/asset_provider.hpp"

namespace zorvek::shell {

struct PageResponse {
  int status = 404;
  std::string reason = "Not Found";
  std::string content_type = "text/plain";
  std::vector<std::uint8_t> body;
};

// 200 "OK" with the page file's bytes and type, or 404 "Not Found", text/plain, with no body.
[[nodiscard]] PageResponse answer_page_request(const web::AssetProvider& files,
                                               std::string_view uri);

}  // namespace zorvek::shell
