// Builds ZIP archives in memory for tests, fuzz seeds and benchmarks: stored or deflated entries
// written with zlib, with the offsets of every header kept so hostile archives can be made by
// patching bytes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::testing {

class ZipBuilder {
public:
    enum class Method : uint16_t { Stored = 0, Deflated = 8 };

    // Where each entry's pieces landed in the built archive.
    struct Layout {
        size_t local_header = 0;  // offset of the local header signature
        size_t data = 0;          // offset of the (compressed) data
        size_t data_size = 0;
        size_t central_header = 0;
    };

    ZipBuilder& add(std::string name, std::string_view data, Method method = Method::Deflated, int level = 6) {
        Entry e;
        e.name = std::move(name);
        e.method = method;
        e.size = data.size();
        e.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        e.payload = method == Method::Stored ? std::string(data) : deflate_raw(data, level);
        entries_.push_back(std::move(e));
        return *this;
    }
    // A deflated entry whose compressed bytes are given as they are (damaged ones too), its size
    // and CRC recorded as those of `inflated`.
    ZipBuilder& add_compressed(std::string name, std::string compressed, std::string_view inflated) {
        add(std::move(name), inflated);
        entries_.back().payload = std::move(compressed);
        return *this;
    }
    // Marks the last entry as encrypted (general purpose flag bit 0), its data left as it is.
    ZipBuilder& encrypted() {
        entries_.back().flags |= 1;
        return *this;
    }
    // Records another method number for the last entry, its data left as it is.
    ZipBuilder& method_number(uint16_t m) {
        entries_.back().raw_method = m;
        return *this;
    }
    ZipBuilder& comment(std::string text) {
        comment_ = std::move(text);
        return *this;
    }
    // Writes every entry's sizes and offset, and the directory's, in ZIP64's records, the 32-bit
    // fields all set.
    ZipBuilder& zip64() {
        zip64_ = true;
        return *this;
    }
    // Writes the last entry's CRC and sizes after its data (a data descriptor, general purpose flag
    // bit 3), zero in its local header, as a writer that streams does.
    ZipBuilder& data_descriptor() {
        entries_.back().flags |= 8;
        return *this;
    }

    std::string build() {
        std::string out;
        layout.assign(entries_.size(), Layout{});
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            const bool after = (e.flags & 8) != 0;
            layout[i].local_header = out.size();
            put32(out, 0x04034b50);
            put16(out, 20);
            put16(out, e.flags);
            put16(out, e.method_field());
            put16(out, 0);
            put16(out, 0x21);
            put32(out, after ? 0 : e.crc);
            put32(out, after ? 0 : static_cast<uint32_t>(e.payload.size()));
            put32(out, after ? 0 : static_cast<uint32_t>(e.size));
            put16(out, static_cast<uint16_t>(e.name.size()));
            put16(out, 0);
            out += e.name;
            layout[i].data = out.size();
            layout[i].data_size = e.payload.size();
            out += e.payload;
            if (after) {
                put32(out, 0x08074b50);
                put32(out, e.crc);
                put32(out, static_cast<uint32_t>(e.payload.size()));
                put32(out, static_cast<uint32_t>(e.size));
            }
        }
        const size_t cd_start = out.size();
        const uint32_t all = 0xFFFFFFFF;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            layout[i].central_header = out.size();
            put32(out, 0x02014b50);
            put16(out, zip64_ ? 45 : 20);
            put16(out, zip64_ ? 45 : 20);
            put16(out, e.flags);
            put16(out, e.method_field());
            put16(out, 0);
            put16(out, 0x21);
            put32(out, e.crc);
            put32(out, zip64_ ? all : static_cast<uint32_t>(e.payload.size()));
            put32(out, zip64_ ? all : static_cast<uint32_t>(e.size));
            put16(out, static_cast<uint16_t>(e.name.size()));
            put16(out, zip64_ ? 28 : 0);
            put16(out, 0);
            put16(out, 0);
            put16(out, 0);
            put32(out, 0);
            put32(out, zip64_ ? all : static_cast<uint32_t>(layout[i].local_header));
            out += e.name;
            if (zip64_) {
                put16(out, 0x0001);
                put16(out, 24);
                put64(out, e.size);
                put64(out, e.payload.size());
                put64(out, layout[i].local_header);
            }
        }
        const size_t cd_size = out.size() - cd_start;
        if (zip64_) {
            const size_t record = out.size();
            put32(out, 0x06064b50);
            put64(out, 44);
            put16(out, 45);
            put16(out, 45);
            put32(out, 0);
            put32(out, 0);
            put64(out, entries_.size());
            put64(out, entries_.size());
            put64(out, cd_size);
            put64(out, cd_start);
            put32(out, 0x07064b50);
            put32(out, 0);
            put64(out, record);
            put32(out, 1);
        }
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, zip64_ ? 0xFFFF : static_cast<uint16_t>(entries_.size()));
        put16(out, zip64_ ? 0xFFFF : static_cast<uint16_t>(entries_.size()));
        put32(out, zip64_ ? all : static_cast<uint32_t>(cd_size));
        put32(out, zip64_ ? all : static_cast<uint32_t>(cd_start));
        put16(out, static_cast<uint16_t>(comment_.size()));
        out += comment_;
        return out;
    }

    std::vector<Layout> layout;

    // Raw deflate (no zlib header), as ZIP stores it.
    static std::string deflate_raw(std::string_view data, int level = 6) {
        z_stream zs{};
        if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
        std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zs.avail_in = static_cast<uInt>(data.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        int rc = deflate(&zs, Z_FINISH);
        deflateEnd(&zs);
        if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
        out.resize(zs.total_out);
        return out;
    }

private:
    struct Entry {
        std::string name;
        std::string payload;
        uint64_t size = 0;
        uint32_t crc = 0;
        Method method = Method::Deflated;
        uint16_t flags = 0;
        int raw_method = -1;
        uint16_t method_field() const { return raw_method >= 0 ? static_cast<uint16_t>(raw_method) : static_cast<uint16_t>(method); }
    };
    static void put16(std::string& s, uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    static void put32(std::string& s, uint32_t v) {
        put16(s, static_cast<uint16_t>(v & 0xFFFF));
        put16(s, static_cast<uint16_t>(v >> 16));
    }
    static void put64(std::string& s, uint64_t v) {
        put32(s, static_cast<uint32_t>(v & 0xFFFFFFFF));
        put32(s, static_cast<uint32_t>(v >> 32));
    }

    std::vector<Entry> entries_;
    std::string comment_;
    bool zip64_ = false;
};

// Overwrites a little-endian 32-bit field of a built archive.
inline void patch32(std::string& zip, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace brevora::testing
