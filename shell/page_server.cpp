/*
 * Answers in three steps: refuse a foreign origin, cut the address down to its path, and look that
 * path up; both refusals return the default 404 response.
 */
#include "shell/page_server.hpp"

#include <optional>
#include <utility>

#include "shell/page_origin.hpp"

namespace zorvek::shell {

PageResponse answer_page_request(const web::AssetProvider& files, std::string_view uri) {
  if (!is_own_origin(uri)) return {};
  // The check above guarantees the origin's length, so this cannot run past the end; the bare
  // origin gives an empty path.
  std::string_view path = uri.substr(kPageOrigin.size());
  path = path.substr(0, path.find_first_of("?#"));
  std::optional<web::ServedFile> file = web::serve_page_file(files, path);
  if (!file) return {};
  return {.status = 200,
          .reason = "OK",
          .content_type = std::move(file->content_type),
          .body = std::move(file->bytes)};
}

}  // namespace zorvek::shell
