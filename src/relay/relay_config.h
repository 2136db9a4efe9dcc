// The saved enrollment, durudadaz-relay.json in the data folder.
//
// One JSON object with the five RelayConfig members in field order, written
// pretty by hand (two-space indent, no trailing newline). The device token
// is stored sealed with the user's data protection behind kProtectedTokenMark;
// a token stored in the clear by an older writer is still read, and the
// next save seals it. The file is written owner-only through a temporary
// sibling and read without following a link. Blocking file work: call from
// the blocking pool or the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "relay/relay_state.h"

namespace cv::relay {

inline constexpr const char* kRelayConfigFileName = "durudadaz-relay.json";
// Marks a sealed device token; the rest of the text is the sealed form.
inline constexpr std::string_view kProtectedTokenMark = "cvdp1:";
// A larger file is no enrollment of ours.
inline constexpr std::size_t kMaxRelayConfigBytes = 64 * 1024;

// data folder / durudadaz-relay.json; nothing without a profile folder.
std::optional<std::filesystem::path> relay_config_path();

// The file's five texts as they stand (the token still in its stored form);
// nothing for text that is not exactly such a record: an object with all
// five members as strings (others skipped, none twice) or an array of
// exactly five strings.
std::optional<RelayConfig> parse_relay_config(std::string_view text);

// The file's text for `stored` (whose token is already in stored form).
std::string format_relay_config(const RelayConfig& stored);

// The saved enrollment with its token opened; nothing on any failure. A
// sealed token that cannot be opened (another user, damaged bytes) gives
// the other fields with an empty token.
std::optional<RelayConfig> load_relay_config();

// Seals the token and writes the file. A token that cannot be sealed is
// never written in the clear: then nothing is written and the error says why.
Status save_relay_config(const RelayConfig& config);

// Deletes the file; a missing file or a refused deletion is ignored.
void delete_relay_config();

// The same two under a condition that is asked under the file's own lock,
// right before the file work: a relay run passes "my generation is still
// the current one", so a run that a stop or a new start has replaced never
// writes or deletes the enrollment after the stop's own file work. Saves and
// deletes of the file are serialised by that lock; `still_wanted` may take
// the relay state's lock briefly (never the other way round).
Status save_relay_config_if(const RelayConfig& config, const std::function<bool()>& still_wanted);
bool delete_relay_config_if(const std::function<bool()>& still_wanted);

}  // namespace cv::relay
