/*
 * Makes, copies and compares Picture rasters, checks picture sizes, and reads and writes picture
 * files whole. The constructor checks the size, then allocates height rows of stride bytes plus
 * kTailPadding without clearing them, and clone copies that whole block. readPictureFile reads
 * through a descriptor into an uninitialised buffer sized from fstat and doubles it whenever it
 * fills. writePictureFile passes the parts to storage's atomic writer without syncing.
 */
#include "core/imaging/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/storage/textfile.h"
#include "core/storage/uniquefd.h"

namespace ambrel::imaging {

void checkPictureSize(std::int64_t width, std::int64_t height, std::int64_t maxPixels) {
    if (width < 1 || height < 1) {
        throw ImageError("Invalid picture size " + std::to_string(width) + " x " +
                         std::to_string(height));
    }
    // Each side is tested against maxPixels before the product, so with the default limit of 2^27
    // the product is at most 2^54 and cannot overflow int64.
    if (width > maxPixels || height > maxPixels || width * height > maxPixels) {
        throw ImageError("Picture too large: " + std::to_string(width) + " x " +
                         std::to_string(height));
    }
}

Picture::Picture(int width, int height) {
    if (width < 0 || height < 0) {
        throw ImageError("Invalid picture size " + std::to_string(width) + " x " +
                         std::to_string(height));
    }
    // A zero side skips the check, so 0 x 5 is an empty picture whose buffer holds only the
    // kTailPadding bytes.
    if (width > 0 && height > 0) {
        checkPictureSize(width, height);
    }
    m_width = width;
    m_height = height;
    m_data.reset(new std::uint8_t[stride() * static_cast<std::size_t>(height) + kTailPadding]);
}

Picture Picture::clone() const {
    Picture copy(m_width, m_height);
    std::memcpy(copy.m_data.get(), m_data.get(),
                stride() * static_cast<std::size_t>(m_height) + kTailPadding);
    return copy;
}

void Picture::fill(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < m_width; ++x, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

bool Picture::operator==(const Picture& other) const {
    if (m_width != other.m_width || m_height != other.m_height) {
        return false;
    }
    // Zero height is equal without touching either buffer; the padding is not compared, since
    // nothing here writes it.
    return m_height == 0 || std::memcmp(m_data.get(), other.m_data.get(),
                                        stride() * static_cast<std::size_t>(m_height)) == 0;
}

namespace {

[[noreturn]] void fail(const char* what, const std::string& path, int error) {
    throw storage::IoError(std::string("Cannot ") + what + " " + path + ": " +
                           std::strerror(error));
}

}  // namespace

PictureBytes readPictureFile(const std::string& path) {
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        fail("read", path, errno);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        fail("read", path, errno);
    }
    if (S_ISDIR(st.st_mode)) {
        fail("read", path, EISDIR);
    }
    PictureBytes bytes;
    // One byte past st_size lets the final read return 0 without a doubling: a 1000-byte file gets
    // 1001 bytes, reads 1000, then gets 0. A size of 0 starts at 64 KiB.
    std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
    bytes.resize(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            // An interrupted read is retried into the same place.
            if (errno == EINTR) {
                continue;
            }
            fail("read", path, errno);
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    return bytes;
}

void writePictureFile(const std::string& path,
                      std::span<const std::span<const std::uint8_t>> parts) {
    storage::writePartsAtomically(path, parts, storage::Durability::Unsynced);
}

}  // namespace ambrel::imaging
