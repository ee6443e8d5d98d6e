#include "platform/library_allocations.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include "runtime/failed_allocations.h"
#include "runtime/forks.h"

namespace brevora::library_allocations {

namespace {

// The functions the library calls instead. Each calls the process's own function (the one this
// file was linked against, which a sanitizer or a test may have replaced) and counts a failure.
void* counted_malloc(size_t n) noexcept {
    void* p = std::malloc(n);
    if (!p && n) runtime::count_failed_allocation();
    return p;
}
void* counted_calloc(size_t count, size_t n) noexcept {
    void* p = std::calloc(count, n);
    if (!p && count && n) runtime::count_failed_allocation();
    return p;
}
void* counted_realloc(void* old, size_t n) noexcept {
    void* p = std::realloc(old, n);
    if (!p && n) runtime::count_failed_allocation();
    return p;
}
char* counted_strdup(const char* s) noexcept {
    char* p = ::strdup(s);
    if (!p) runtime::count_failed_allocation();
    return p;
}

struct Redirect {
    const char* name;
    void* to;
};
const Redirect REDIRECTS[] = {
    {"malloc", reinterpret_cast<void*>(&counted_malloc)},
    {"calloc", reinterpret_cast<void*>(&counted_calloc)},
    {"realloc", reinterpret_cast<void*>(&counted_realloc)},
    {"strdup", reinterpret_cast<void*>(&counted_strdup)},
};

// The relocations that fill a slot of the import table with a function's address.
#if defined(__x86_64__)
constexpr uint32_t SLOT_RELOCATIONS[] = {R_X86_64_JUMP_SLOT, R_X86_64_GLOB_DAT};
#elif defined(__aarch64__)
constexpr uint32_t SLOT_RELOCATIONS[] = {R_AARCH64_JUMP_SLOT, R_AARCH64_GLOB_DAT};
#else
#define BREVORA_NO_SLOT_RELOCATIONS 1
#endif

#ifndef BREVORA_NO_SLOT_RELOCATIONS
bool is_slot(uint32_t type) {
    for (uint32_t t : SLOT_RELOCATIONS)
        if (t == type) return true;
    return false;
}

// The pages the loader made read-only after relocating (RELRO) in the object loaded at `base`.
struct ReadOnlyRange {
    ElfW(Addr) base;
    uintptr_t start = 0, end = 0;
};

int find_read_only(dl_phdr_info* info, size_t, void* data) {
    auto* range = static_cast<ReadOnlyRange*>(data);
    if (info->dlpi_addr != range->base) return 0;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_GNU_RELRO) continue;
        // The loader protects whole pages from the segment's first to the last it fills entirely.
        range->start = (info->dlpi_addr + ph.p_vaddr) & ~(page - 1);
        range->end = (info->dlpi_addr + ph.p_vaddr + ph.p_memsz) & ~(page - 1);
    }
    return 1;
}

bool write_slot(void** slot, void* value, const ReadOnlyRange& read_only) {
    const auto at = reinterpret_cast<uintptr_t>(slot);
    if (at < read_only.start || at >= read_only.end) {
        __atomic_store_n(slot, value, __ATOMIC_RELEASE);
        return true;
    }
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    void* first = reinterpret_cast<void*>(at & ~(page - 1));
    if (mprotect(first, page, PROT_READ | PROT_WRITE) != 0) return false;
    __atomic_store_n(slot, value, __ATOMIC_RELEASE);
    mprotect(first, page, PROT_READ);
    return true;
}

template <typename Rel>
void redirect(const link_map* map, const Rel* rels, size_t bytes, const ElfW(Sym)* symbols, const char* names,
              const ReadOnlyRange& read_only, bool& ok) {
    for (size_t i = 0; i < bytes / sizeof(Rel); ++i) {
        const Rel& r = rels[i];
        if (!is_slot(ELF64_R_TYPE(r.r_info))) continue;
        const char* name = names + symbols[ELF64_R_SYM(r.r_info)].st_name;
        for (const Redirect& d : REDIRECTS)
            if (std::strcmp(name, d.name) == 0)
                ok = write_slot(reinterpret_cast<void**>(map->l_addr + r.r_offset), d.to, read_only) && ok;
    }
}
#endif

}  // namespace

bool watch(const void* function) noexcept {
#ifdef BREVORA_NO_SLOT_RELOCATIONS
    (void)function;
    return false;
#else
    Dl_info info;
    link_map* map = nullptr;
    if (!dladdr1(function, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map || !map->l_ld)
        return false;
    // Watched once per library; the table is written while no other thread can be in the library
    // through us (each library is watched before its first use).
    static std::mutex mu;
    static const bool held = runtime::forks::hold_across_fork(mu);  // a child must not find it taken
    (void)held;
    static const link_map* watched[8] = {};
    std::lock_guard lock(mu);
    size_t n = 0;
    for (; n < std::size(watched) && watched[n]; ++n)
        if (watched[n] == map) return true;
    if (n == std::size(watched)) return false;

    // The loader has already added the load address to the pointers of the dynamic section on
    // these platforms; one that has not leaves them below it.
    auto address = [map](ElfW(Addr) p) { return p < map->l_addr ? p + map->l_addr : p; };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela)* plt = nullptr;
    const ElfW(Rela)* rela = nullptr;
    size_t plt_bytes = 0, rela_bytes = 0;
    bool plt_is_rela = true;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(address(d->d_un.d_ptr)); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(address(d->d_un.d_ptr)); break;
        case DT_JMPREL: plt = reinterpret_cast<const ElfW(Rela)*>(address(d->d_un.d_ptr)); break;
        case DT_PLTRELSZ: plt_bytes = d->d_un.d_val; break;
        case DT_PLTREL: plt_is_rela = d->d_un.d_val == DT_RELA; break;
        case DT_RELA: rela = reinterpret_cast<const ElfW(Rela)*>(address(d->d_un.d_ptr)); break;
        case DT_RELASZ: rela_bytes = d->d_un.d_val; break;
        default: break;
        }
    }
    if (!symbols || !names || !plt_is_rela) return false;
    ReadOnlyRange read_only{map->l_addr};
    dl_iterate_phdr(find_read_only, &read_only);
    bool ok = true;
    if (plt) redirect(map, plt, plt_bytes, symbols, names, read_only, ok);
    if (rela) redirect(map, rela, rela_bytes, symbols, names, read_only, ok);
    watched[n] = map;
    return ok;
#endif
}

}  // namespace brevora::library_allocations
