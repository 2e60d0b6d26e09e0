#pragma once
// The launcher finds its configuration block by walking its own PE headers:
// the block starts right after the raw data of the last section header. The
// packer cuts the template there, found by the launcher's own walk, so
// packing an already packed executable replaces its payload instead of
// stacking a second one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/PackError.h"

namespace tavik::pack {

// The offset where the payload goes, or why the bytes are no usable template.
// Refuses images where cutting at that offset would lose data that another
// section still needs.
Expected<std::uint64_t, std::string> payloadOffset(const std::vector<unsigned char>& image);

// A signed executable's header points to its Authenticode signature past the
// sections. Cutting the image at `payload` drops the signature, so the entry
// must go too, or signing tools and Windows take the new payload for a
// signature. The file offset of the 8-byte entry, when it points into what is
// cut off; `image` must be one payloadOffset accepted.
std::optional<std::size_t> droppedSignatureEntry(const std::vector<unsigned char>& image, std::uint64_t payload);

}  // namespace tavik::pack
