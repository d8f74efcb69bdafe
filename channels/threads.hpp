// The Hoon threads that Zorvek runs inside a ship, through the khan thread request on the conn
// pipe or through the click script. Each text is the one the ship's thread runner compiles, byte
// for byte: one line, two blanks between items.
#pragma once

#include <string_view>

namespace zorvek::channels {

// Reads the ship's web-login code and renders it without its leading "~" (149 bytes).
inline constexpr std::string_view kAccessCodeThread =
    "=/  m  (strand ,vase)  ;<  our=@p  bind:m  get-our  ;<  code=@p  bind:m  (scry @p "
    "/j/code/(scot %p our))  (pure:m !>((crip (slag 1 (scow %p code)))))";

// Makes the ship choose a new web-login code, waits a second inside the ship, then reads it as
// `kAccessCodeThread` does (234 bytes).
inline constexpr std::string_view kRecodeThread =
    "=/  m  (strand ,vase)  ;<  our=@p  bind:m  get-our  ;<  ~  bind:m  (poke [our %hood] "
    "%helm-code !>(%reset))  ;<  ~  bind:m  (sleep ~s1)  ;<  code=@p  bind:m  (scry @p "
    "/j/code/(scot %p our))  (pure:m !>((crip (slag 1 (scow %p code)))))";

// Answers the runtime's version record: its name, revision and kelvin list (165 bytes).
inline constexpr std::string_view kVersionThread =
    "=/  m  (strand ,vase)  ;<  our=@p  bind:m  get-our  ;<  now=@da  bind:m  get-time  =/  "
    "cur=vere  .^(vere %$ /(scot %p our)//(scot %da now)/zen/ver)  (pure:m !>(cur))";

// Renders the kelvin report of the base desk as one text (171 bytes).
inline constexpr std::string_view kKelvinThread =
    "=/  m  (strand ,vase)  ;<  our=@p  bind:m  get-our  ;<  now=@da  bind:m  get-time  "
    "(pure:m !>((crip ~(ram re [%rose [~ ~ ~] (report-vats our now [%base %kids ~] %$ |)]))))";

// Asks the ship to shut itself down cleanly (87 bytes).
inline constexpr std::string_view kDrumExitThread =
    "=/  m  (strand ,vase)  ;<  ~  bind:m  (poke-our %hood %drum-exit !>(~))  (pure:m !>(~))";

// Makes the ship meld its memory, deduplicating its nouns (78 bytes).
inline constexpr std::string_view kMeldThread =
    "=/  m  (strand ,vase)  ;<  ~  bind:m  (flog [%meld ~])  (pure:m !>('success'))";

}  // namespace zorvek::channels
