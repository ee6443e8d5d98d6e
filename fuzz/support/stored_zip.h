// A stored-only ZIP archive of (name, data) entries, built in memory for fuzz targets that put
// their input into package parts, so mutations reach the part readers rather than the archive.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zip_builder.h"

namespace brevora::fuzz {

inline std::string stored_zip(const std::vector<std::pair<std::string, std::string_view>>& entries) {
    testing::ZipBuilder zip;
    for (const auto& [name, data] : entries) zip.add(name, data, testing::ZipBuilder::Method::Stored);
    return zip.build();
}

// The input cut at "\0\0" into `n` pieces (the last takes the rest; missing ones are empty).
inline std::vector<std::string_view> split_parts(std::string_view rest, size_t n) {
    std::vector<std::string_view> parts(n);
    for (size_t i = 0; i < n; ++i) {
        size_t cut = i + 1 < n ? rest.find(std::string_view("\0\0", 2)) : std::string_view::npos;
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
    }
    return parts;
}

}  // namespace brevora::fuzz
