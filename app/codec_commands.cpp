// The rows of the noun codec's jam commands and of the sigil renderer.
#include "app/command_rows.hpp"
#include "noun/jam_base64.hpp"
#include "sigil/render.hpp"

namespace zorvek::app {

// None of these handlers looks at the AppHandle, so they answer even when no ship state is
// registered.
CommandRows codec_command_rows() {
  using state::Json;
  return {
      {"jam_atom", RunsAs::InCall,
       [](const std::string&, const ArgumentReader& args,
          const state::AppHandle&) -> CommandResult {
         ZORVEK_ARG(data, args.bytes("data"));
         return Json(noun::jam_atom_base64(*data));
       }},
      {"jam_cell", RunsAs::InCall,
       [](const std::string&, const ArgumentReader& args,
          const state::AppHandle&) -> CommandResult {
         // The head is read first, so a call lacking both keys gets the error for headData.
         ZORVEK_ARG(head, args.bytes("headData"));
         ZORVEK_ARG(tail, args.bytes("tailData"));
         return Json(noun::jam_cell_base64(*head, *tail));
       }},
      {"jam_hoon_noun", RunsAs::InCall,
       [](const std::string&, const ArgumentReader& args,
          const state::AppHandle&) -> CommandResult {
         ZORVEK_ARG(noun_json, args.text("nounJson"));
         return std::unexpected("Noun JSON parsing not yet implemented");
       }},
      {"render_sigil", RunsAs::InCall,
       [](const std::string&, const ArgumentReader& args,
          const state::AppHandle&) -> CommandResult {
         // Only patp is required. The other five reach the renderer as optionals, so an absent
         // margin stays distinct from false.
         ZORVEK_ARG(patp, args.text("patp"));
         ZORVEK_ARG(icon, args.optional_flag("icon"));
         ZORVEK_ARG(size, args.optional_u32("size"));
         ZORVEK_ARG(foreground, args.optional_text("foreground"));
         ZORVEK_ARG(background, args.optional_text("background"));
         ZORVEK_ARG(margin, args.optional_flag("margin"));
         // The strings are moved because they are not used again. Each star opens only the
         // argument's expected, so an absent size is passed on as an empty optional rather than
         // dereferenced.
         auto svg =
             sigil::render_sigil_command(std::move(*patp), *icon, *size, std::move(*foreground),
                                         std::move(*background), *margin);
         if (!svg) return std::unexpected(svg.error());
         return Json(*svg);
       }},
  };
}

}  // namespace zorvek::app
