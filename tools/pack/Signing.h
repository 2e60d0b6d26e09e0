#pragma once
// Authenticode signing of a packed executable by osslsigncode. The signature
// goes after the archive, in the certificate table the PE header points to;
// the launcher finds its block from the sections and reads the archive by its
// sizes, so neither moves.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavik::pack {

struct SigningRequest {
    std::filesystem::path certificate;  // PEM or DER, the chain after the signer's certificate
    std::filesystem::path key;          // the certificate's private key, unencrypted
    std::string timestampUrl;           // an RFC 3161 time-stamp server; empty for none
};

inline constexpr char kSigningProgram[] = "osslsigncode";

// The program's arguments (the program's name first) that sign `unsigned`
// into `signedOutput`.
std::vector<std::string> signingCommand(const SigningRequest& request, const std::filesystem::path& unsignedInput,
                                        const std::filesystem::path& signedOutput);

// Runs `command` (looked up on PATH) and waits for it. Nothing when it ended
// with exit code 0; otherwise how it ended and what it printed.
std::optional<std::string> runProgram(const std::vector<std::string>& command);

}  // namespace tavik::pack
