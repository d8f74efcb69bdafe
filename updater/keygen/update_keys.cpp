// The maker's tool for the self-update key pair.
//
//   zorvek-update-keys generate <secret-key-file>      prints the `pubkey` setting
//   zorvek-update-keys sign <secret-key-file> <package> <version> [trusted comment]
//                                                       prints the offer's `signature` value
//
// The signature's trusted comment begins with "version:<version>": the program installs a package
// only when that signed version is newer than its own.
//
// The secret key file is ours alone (base64 of key id, secret key and public key), written with
// owner-only permissions; it never goes into the repository.
#include <fmt/format.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "updater/minisign_sign.hpp"

namespace fs = std::filesystem;
using namespace zorvek::updater;

namespace {

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("cannot read {}", file.string()));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int generate(const fs::path& secret_file) {
  if (fs::exists(secret_file)) throw std::runtime_error("the secret key file already exists");
  const MinisignKeyPair keys = generate_minisign_key_pair();
  std::vector<std::uint8_t> raw(keys.public_key.key_id.begin(), keys.public_key.key_id.end());
  raw.insert(raw.end(), keys.secret_key.begin(), keys.secret_key.end());
  {
    std::ofstream out(secret_file, std::ios::binary);
    out.close();
    fs::permissions(secret_file, fs::perms::owner_read | fs::perms::owner_write);
    out.open(secret_file, std::ios::binary);
    out << base64_encode(raw) << '\n';
    if (!out) throw std::runtime_error("cannot write the secret key file");
  }
  sodium_memzero(raw.data(), raw.size());
  std::cout << public_key_setting(keys.public_key) << '\n';
  return 0;
}

int sign(const fs::path& secret_file, const fs::path& package, const std::string& comment) {
  std::string text = read_file(secret_file);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::vector<std::uint8_t> raw(8 + 64);
  std::size_t length = 0;
  if (sodium_base642bin(raw.data(), raw.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != raw.size()) {
    throw std::runtime_error("the secret key file is damaged");
  }
  MinisignKeyPair keys;
  std::copy(raw.begin(), raw.begin() + 8, keys.public_key.key_id.begin());
  std::copy(raw.begin() + 8, raw.end(), keys.secret_key.begin());
  std::copy(keys.secret_key.begin() + 32, keys.secret_key.end(), keys.public_key.key.begin());
  sodium_memzero(raw.data(), raw.size());
  // The prehashed form: the program checks it over the package's BLAKE2b-512 digest, taken as the
  // package is read, so neither side ever holds the package whole.
  const std::string signature = sign_minisign_file(keys, package, comment);
  std::cout << base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(signature.data()),
                                       signature.size()))
            << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "generate") return generate(args[1]);
    if ((args.size() == 4 || args.size() == 5) && args[0] == "sign") {
      const std::string rest =
          args.size() == 5 ? args[4] : "file:" + fs::path(args[2]).filename().string();
      return sign(args[1], args[2], "version:" + args[3] + " " + rest);
    }
    std::cerr << "usage: zorvek-update-keys generate <secret-key-file>\n"
                 "       zorvek-update-keys sign <secret-key-file> <package> <version> "
                 "[trusted comment]\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "zorvek-update-keys: " << e.what() << '\n';
    return 1;
  }
}
