// The detached signature of an update package (the minisign format) and
// its check against the build's public key.
//
// The signature file has four lines: an untrusted comment, the base64 of
// the algorithm ("Ed": the package itself is signed; "ED": its BLAKE2b-512
// hash is), the 8-byte key id and the 64-byte Ed25519 signature, then a
// trusted comment and the base64 of the signature over the first signature
// followed by the trusted comment. The manifest carries the file as it is or
// as base64 of it.
//
// The trusted comment names the version the package was signed for
// ("version:0.1.16", among tab- or space-separated fields): a package signed
// for an older release cannot be passed off as a newer one.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "config/updater_key.h"
#include "main/update_manifest.h"

namespace cv::shell {

struct VerifiedPackage {
  std::string signed_version;  // from the trusted comment
};

// Checks `signature` over `package` with `key`, and that the version it was
// signed for equals `expected_version` and is newer than `running`. Every
// refusal says why.
Result<VerifiedPackage> verify_update_package(std::string_view package, std::string_view signature,
                                              const config::MinisignPublicKey& key, const Version& expected_version,
                                              const Version& running);

// The trusted comment's version field; nothing when it names none.
std::optional<std::string> signed_version_of(std::string_view trusted_comment);

}  // namespace cv::shell
