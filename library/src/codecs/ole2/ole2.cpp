/*
 * Opens a compound file held in memory and serves its streams by path. Opening builds the header,
 * the FAT, the directory, the tree index and the mini stream in that order, since each step needs
 * earlier ones. Lookups go through resolve, which searches the sorted children of one storage
 * after another. Reads choose the mini or the regular route by stream size, debit a shared
 * allowance, follow the chain of sectors and then copy the bytes or give a view of them.
 */
#include "codecs/ole2/ole2.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "base/core_limits.h"
#include "runtime/huge_pages.h"
#include "codecs/ole2/directory.h"
#include "codecs/ole2/sectors.h"

namespace brevora::ole2 {

using namespace detail;

namespace {

Error damaged(std::string text) { return Error{Error::Kind::Damaged, std::move(text)}; }
Error spent() { return Error{Error::Kind::Budget, "the read allowance of this compound file is spent"}; }

// Rounds up without forming a + b - 1, which could overflow: 1000 bytes in 512-byte sectors need
// 2, and 0 bytes need 0.
uint64_t ceil_div(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

}  // namespace

// Everything but `allowance` stays fixed once `open` has returned, so the entry pointers from
// stream_entry stay valid as long as the Impl lives.
struct CompoundFile::Impl {
    SectorFile file;
    Header header;
    std::vector<uint32_t> fat;
    std::vector<DirEntry> entries;
    std::vector<StorageIndex> storages;
    // Maps a directory entry to its place in `storages`; test for NO_ENTRY before using it as an
    // index.
    std::vector<uint32_t> storage_of;

    // The mini stream: the regular sectors that hold it, in order, and the mini-FAT over its 64-byte
    // units. When either cannot be read, `mini_damage` says why and only small streams fail.
    std::vector<uint32_t> mini_sectors;
    // Length of the mini stream in 64-byte units, rounded up. It bounds both small stream sizes
    // and the mini sector numbers in their chains.
    uint64_t mini_units = 0;
    std::vector<uint32_t> minifat;
    std::string mini_damage;

    // Bytes that reads may still hand out, shared by all streams of the file.
    uint64_t allowance = 0;

    std::string load_mini_stream();
    Expected<uint32_t, Error> resolve(std::string_view path) const;
    Expected<const DirEntry*, Error> stream_entry(const StreamRef& stream) const;
    // A regular stream's sectors, checked and its size debited.
    Expected<std::vector<uint32_t>, Error> regular_chain(const DirEntry& e);
    void copy_regular(const DirEntry& e, const std::vector<uint32_t>& ids, std::string& out);
    Expected<std::string, Error> read_regular(const DirEntry& e);
    Expected<std::string, Error> read_mini(const DirEntry& e);
    bool debit(uint64_t bytes);
};

// The start and size of the root entry describe the mini stream. An error text returned here does
// not make `open` fail; it is kept in `mini_damage` and reported when a small stream is read.
std::string CompoundFile::Impl::load_mini_stream() {
    const uint64_t sectors = file.sector_count();
    const DirEntry& root = entries[0];
    if (root.size > file.bytes.size())
        return fmt::format("mini stream size {} exceeds the file length {}", root.size, file.bytes.size());
    // The size fixes how many sectors are needed. A mini stream of 1000 bytes takes 2 sectors of
    // 512 bytes and counts as 16 mini units.
    std::string err = walk_chain({fat, sectors, "sector"}, root.start, ceil_div(root.size, file.sector_size()),
                                 "mini stream", mini_sectors);
    if (!err.empty()) return err;
    mini_units = ceil_div(root.size, MINI_SECTOR_BYTES);

    std::vector<uint32_t> ids;
    // An end marker as the start means there is no mini-FAT, and the table stays empty. Otherwise
    // the chain is followed to its end marker, as no length is passed for it.
    if (header.minifat_start != END_OF_CHAIN) {
        err = walk_chain({fat, sectors, "sector"}, header.minifat_start, UNTIL_END, "mini-FAT", ids);
        if (!err.empty()) return err;
    }
    // Links are 4 bytes each, so a 512-byte sector holds 128. The link of mini sector 130 is then
    // slot 2 of the second mini-FAT sector.
    const uint32_t per_sector = file.sector_size() / 4;
    minifat.resize(ids.size() * per_sector);
    for (size_t k = 0; k < ids.size(); ++k) {
        const unsigned char* s = file.at(ids[k], 0, file.sector_size());
        if (!s) return fmt::format("mini-FAT sector {} lies past the end of the file", ids[k]);
        for (uint32_t i = 0; i < per_sector; ++i) minifat[k * per_sector + i] = le32(s + 4 * i);
    }
    return {};
}

// Starts at the root and moves down one component at a time. Damage is reported only for storages
// that must be searched on the way; the entry finally reached may itself be a damaged storage.
Expected<uint32_t, Error> CompoundFile::Impl::resolve(std::string_view path) const {
    auto missing = [&] { return Error{Error::Kind::NotFound, fmt::format("no entry at \"{}\"", path)}; };
    if (path.empty() || path.front() != '/') return missing();
    uint32_t cur = 0;
    // "/" needs no search, so it resolves even when the tree of the root is damaged.
    if (path.size() == 1) return cur;
    size_t pos = 1;
    for (;;) {
        // Without a further slash, find gives npos and the minimum turns it into the path's end,
        // marking the last component.
        const size_t slash = std::min(path.find('/', pos), path.size());
        const std::string_view component = path.substr(pos, slash - pos);
        // A path that continues below a stream ends here as not found, just like an empty
        // component.
        if (component.empty() || !entries[cur].is_storage() || storage_of[cur] == NO_ENTRY) return missing();
        const StorageIndex& idx = storages[storage_of[cur]];
        if (!idx.damage.empty()) return damaged(idx.damage);
        const std::u16string key = name_key(utf16_of(component));
        // The binary search is correct only because index_tree sorted the children with key_less.
        // It yields the first child not less than the key, so equality still has to be tested.
        auto it = std::lower_bound(idx.children.begin(), idx.children.end(), key,
                                   [&](uint32_t e, const std::u16string& k) { return key_less(entries[e].key, k); });
        if (it == idx.children.end() || entries[*it].key != key) return missing();
        cur = *it;
        if (slash == path.size()) return cur;
        pos = slash + 1;
    }
}

bool CompoundFile::Impl::debit(uint64_t bytes) {
    // Debited before anything is allocated; a read that then fails has spent its share too.
    if (bytes > allowance) return false;
    allowance -= bytes;
    return true;
}

Expected<std::vector<uint32_t>, Error> CompoundFile::Impl::regular_chain(const DirEntry& e) {
    // Refusing an impossible size first keeps it from spending the allowance or asking for a huge
    // chain.
    if (e.size > file.bytes.size())
        return damaged(fmt::format("stream size {} exceeds the file length {}", e.size, file.bytes.size()));
    if (!debit(e.size)) return spent();
    const uint32_t ss = file.sector_size();
    std::vector<uint32_t> ids;
    std::string err = walk_chain({fat, file.sector_count(), "sector"}, e.start, ceil_div(e.size, ss), "stream", ids);
    if (!err.empty()) return damaged(std::move(err));
    for (size_t k = 0; k < ids.size(); ++k) {
        // The last sector needs to hold only the bytes the stream uses, so a file cut off after
        // them still reads. With 5000 bytes and 512-byte sectors, the tenth needs 392.
        const uint64_t len = std::min<uint64_t>(ss, e.size - uint64_t{k} * ss);
        if (!file.at(ids[k], 0, static_cast<uint32_t>(len)))
            return damaged(fmt::format("stream sector {} lies past the end of the file", ids[k]));
    }
    return ids;
}

// Expects ids from regular_chain for the same entry, because sector bounds are not tested again
// here.
void CompoundFile::Impl::copy_regular(const DirEntry& e, const std::vector<uint32_t>& ids, std::string& out) {
    // Appended into reserved room, which is written once: sized first, a large stream's room
    // would be zero-filled before the copy, a second pass over memory freshly mapped.
    const uint32_t ss = file.sector_size();
    out.clear();
    runtime::reserve_huge(out, static_cast<size_t>(e.size));
    // Runs of consecutive sectors (the usual layout) are copied at once.
    for (size_t k = 0; k < ids.size();) {
        // Sectors 7, 8, 9, 20 are copied as one run of three and one of a single sector.
        size_t run = 1;
        while (k + run < ids.size() && ids[k + run] == ids[k] + run) ++run;
        // out.size() is the count of bytes copied so far, so the last run is cut to the stream's
        // end.
        const uint64_t len = std::min<uint64_t>(uint64_t{run} * ss, e.size - out.size());
        out.append(reinterpret_cast<const char*>(file.at(ids[k], 0, 0)), static_cast<size_t>(len));
        k += run;
    }
}

Expected<std::string, Error> CompoundFile::Impl::read_regular(const DirEntry& e) {
    auto ids = regular_chain(e);
    if (!ids) return std::move(ids.error());
    std::string out;
    copy_regular(e, *ids, out);
    return out;
}

Expected<std::string, Error> CompoundFile::Impl::read_mini(const DirEntry& e) {
    if (!mini_damage.empty()) return damaged(mini_damage);
    // The bound is the mini stream rounded up to whole units; a unit that runs past the file is
    // caught in the copy loop.
    if (e.size > mini_units * MINI_SECTOR_BYTES)
        return damaged(fmt::format("stream size {} exceeds the mini stream of {} bytes", e.size,
                                   mini_units * MINI_SECTOR_BYTES));
    if (!debit(e.size)) return spent();
    std::vector<uint32_t> ids;
    std::string err =
        walk_chain({minifat, mini_units, "mini sector"}, e.start, ceil_div(e.size, MINI_SECTOR_BYTES), "stream", ids);
    if (!err.empty()) return damaged(std::move(err));
    std::string out(static_cast<size_t>(e.size), '\0');
    size_t done = 0;
    for (uint32_t m : ids) {
        // A unit is located in two steps, first the sector of the mini stream, then the offset
        // inside it. With 512-byte sectors, unit 20 starts at 1280, which is byte 256 of
        // `mini_sectors[2]`. Units do not straddle sectors, because the sector size is a multiple
        // of 64.
        const uint64_t offset = uint64_t{m} * MINI_SECTOR_BYTES;
        // The last unit may be used in part: 100 bytes are copied as 64 and 36.
        const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(MINI_SECTOR_BYTES, e.size - done));
        const size_t k = static_cast<size_t>(offset >> file.shift);
        const unsigned char* p =
            k < mini_sectors.size()
                ? file.at(mini_sectors[k], static_cast<uint32_t>(offset & (file.sector_size() - 1)), len)
                : nullptr;
        if (!p) return damaged(fmt::format("mini sector {} lies past the end of the file", m));
        std::memcpy(out.data() + done, p, len);
        done += len;
    }
    return out;
}

CompoundFile::CompoundFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The move operations and the destructor are defaulted here, where Impl is complete; unique_ptr
// needs the full type to delete it.
CompoundFile::CompoundFile(CompoundFile&&) noexcept = default;
CompoundFile& CompoundFile::operator=(CompoundFile&&) noexcept = default;
CompoundFile::~CompoundFile() = default;

Expected<CompoundFile, std::string> CompoundFile::open(std::string_view bytes) {
    auto impl = std::make_unique<Impl>();
    std::string err = parse_header(bytes, impl->header);
    if (!err.empty()) return err;
    // The sector view has to be set before the FAT is read, since read_fat and the later steps
    // fetch sectors through it.
    impl->file = SectorFile{bytes, impl->header.sector_shift};
    err = read_fat(impl->file, impl->header, impl->fat);
    if (!err.empty()) return err;

    std::vector<uint32_t> ids;
    // The directory is read up to its end marker, as no length is passed for it.
    err = walk_chain({impl->fat, impl->file.sector_count(), "sector"}, impl->header.dir_start, UNTIL_END, "directory",
                     ids);
    if (!err.empty()) return err;
    const uint32_t ss = impl->file.sector_size();
    std::string dir;
    dir.reserve(ids.size() * ss);
    for (uint32_t id : ids) {
        // Directory sectors must be present in full, unlike the last sector of a stream.
        const unsigned char* s = impl->file.at(id, 0, ss);
        if (!s) return fmt::format("directory sector {} lies past the end of the file", id);
        dir.append(reinterpret_cast<const char*>(s), ss);
    }
    err = parse_entries(dir, impl->header.major_version, impl->entries);
    if (!err.empty()) return err;
    index_tree(impl->entries, impl->storages, impl->storage_of);
    // Needs the FAT and the root entry, so it comes after both. Its failure leaves large streams
    // readable.
    impl->mini_damage = impl->load_mini_stream();
    if (!impl->mini_damage.empty()) {
        // The tables may be partly filled. read_mini tests `mini_damage` before it uses them.
        impl->mini_sectors.clear();
        impl->minifat.clear();
    }
    impl->allowance = std::max<uint64_t>(limits::OLE2_READ_ALLOWANCE_FLOOR_BYTES,
                                         uint64_t{bytes.size()} * limits::OLE2_READ_ALLOWANCE_PER_FILE_BYTE);
    return CompoundFile(std::move(impl));
}

bool is_encrypted_package(std::string_view bytes) {
    static constexpr std::string_view signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // The signature test spares other input the cost of opening. A compound file that fails to
    // open gives false as well.
    if (!bytes.starts_with(signature)) return false;
    auto cf = CompoundFile::open(bytes);
    return cf && cf->is_stream("/EncryptionInfo") && cf->is_stream("/EncryptedPackage");
}

bool CompoundFile::exists(std::string_view path) const { return impl_->resolve(path).ok(); }

bool CompoundFile::is_stream(std::string_view path) const {
    auto e = impl_->resolve(path);
    return e.ok() && impl_->entries[*e].type == TYPE_STREAM;
}

Expected<StreamRef, Error> CompoundFile::open_stream(std::string_view path) const {
    auto e = impl_->resolve(path);
    if (!e.ok()) return std::move(e.error());
    // The root has a type of its own, so "/" is refused here like other storages.
    if (impl_->entries[*e].type != TYPE_STREAM)
        return Error{Error::Kind::NotStream, fmt::format("\"{}\" is a storage, not a stream", path)};
    return StreamRef{*e, impl_->entries[*e].size};
}

Expected<const DirEntry*, Error> CompoundFile::Impl::stream_entry(const StreamRef& stream) const {
    // A StreamRef is a plain number that callers can build or mix up between files, so range and
    // type are tested. A default one names entry 0, the root, and is refused.
    if (stream.entry >= entries.size() || entries[stream.entry].type != TYPE_STREAM)
        return Error{Error::Kind::NotStream, fmt::format("entry {} is not a stream", stream.entry)};
    return &entries[stream.entry];
}

Expected<std::string, Error> CompoundFile::read(const StreamRef& stream) {
    auto entry = impl_->stream_entry(stream);
    if (!entry) return std::move(entry.error());
    const DirEntry& e = **entry;
    // An empty stream returns before its start sector is looked at, and costs no allowance.
    if (e.size == 0) return std::string();
    // The recorded size alone decides where the data lies; a stream of exactly the cutoff size is
    // a regular one.
    return e.size < MINI_STREAM_CUTOFF ? impl_->read_mini(e) : impl_->read_regular(e);
}

// `storage` is written only when a copy is needed. A view of it lasts until the caller changes or
// destroys that string, while a view of the file lasts as long as the borrowed bytes.
Expected<std::string_view, Error> CompoundFile::view(const StreamRef& stream, std::string& storage) {
    auto entry = impl_->stream_entry(stream);
    if (!entry) return std::move(entry.error());
    const DirEntry& e = **entry;
    if (e.size == 0) return std::string_view();
    if (e.size < MINI_STREAM_CUTOFF) {
        auto copy = impl_->read_mini(e);
        if (!copy) return std::move(copy.error());
        storage = std::move(copy).value();
        return std::string_view(storage);
    }
    auto ids = impl_->regular_chain(e);
    if (!ids) return std::move(ids.error());
    const std::vector<uint32_t>& v = *ids;
    // Looks for the first neighbours that do not follow each other: 5, 6, 7 is one run, while 5,
    // 6, 9 has a gap and is copied.
    const bool one_run =
        std::adjacent_find(v.begin(), v.end(), [](uint32_t a, uint32_t b) { return b != a + 1; }) == v.end();
    // regular_chain has already checked the bounds of each sector and debited the size, so the
    // view costs as much allowance as a copy.
    if (one_run && !v.empty())
        return std::string_view(reinterpret_cast<const char*>(impl_->file.at(v.front(), 0, 0)),
                                static_cast<size_t>(e.size));
    impl_->copy_regular(e, v, storage);
    return std::string_view(storage);
}

Expected<std::string, Error> CompoundFile::read_stream(std::string_view path) {
    auto s = open_stream(path);
    if (!s.ok()) return std::move(s.error());
    return read(*s);
}

Expected<std::vector<EntryInfo>, Error> CompoundFile::list(std::string_view storage_path) const {
    auto e = impl_->resolve(storage_path);
    if (!e.ok()) return std::move(e.error());
    const DirEntry& entry = impl_->entries[*e];
    if (!entry.is_storage())
        return Error{Error::Kind::NotStream, fmt::format("\"{}\" is a stream, not a storage", storage_path)};
    // Must precede the next line, where NO_ENTRY would index far outside `storages`.
    if (impl_->storage_of[*e] == NO_ENTRY) return damaged(fmt::format("storage \"{}\" is not indexed", storage_path));
    const StorageIndex& idx = impl_->storages[impl_->storage_of[*e]];
    // resolve tests only the storages it searches, so the damage of the listed storage itself has
    // to be tested here.
    if (!idx.damage.empty()) return damaged(idx.damage);
    std::vector<EntryInfo> out;
    out.reserve(idx.children.size());
    for (uint32_t c : idx.children) {
        const DirEntry& ce = impl_->entries[c];
        out.push_back(EntryInfo{utf8_of(ce.name), ce.is_storage(), ce.is_storage() ? 0 : ce.size});
    }
    return out;
}

uint16_t CompoundFile::major_version() const { return impl_->header.major_version; }
uint32_t CompoundFile::sector_size() const { return impl_->file.sector_size(); }

}  // namespace brevora::ole2
