// ICU, the codecs, libcrypto and libudev, loaded the first time one of their functions
// is called. vellicor-cli links none of them: most runs (a listing, an extraction
// from a plain image) need none, and the dynamic loader's relocation of them was
// most of the time the program took to start. Each function here has the
// library's own name and type (its header checks it); it finds the library's
// function once and calls it. A library that cannot be loaded ends the program
// with a message that names it.
#include <bzlib.h>
#include <dlfcn.h>
#include <lzma.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "cli/Args.h"
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader, which the shared library exports
#include <FLAC/stream_decoder.h>
#include <libudev.h>
#include <openssl/evp.h>
#include <zstd.h>

namespace {

// One shared library and the state of its loading. The once_flag can be neither copied nor moved,
// so a Library stays where it was defined and is passed by reference. Its members are initialised
// by constants, so the globals below are ready before any static constructor runs, and such a
// constructor may already call a forwarded function.
struct Library {
  const char* soname;
  std::once_flag opened{};
  // Written once, inside call_once, and never closed. The function pointers kept by the
  // forwarders, and objects the library owns, such as the digest description EVP_md5 returns,
  // therefore stay valid until the process ends.
  void* handle = nullptr;
};

// ICU comes as two libraries: the ucnv_ and uset_ functions are in the common one, the ucol_
// functions in the i18n one, and a forwarder given the wrong entry may not find its function. Both
// have to be of the same ICU release as the headers, because the release number is part of the
// names looked up. They also share objects: the set made by ucol_getTailoredSet is read and closed
// through uset_ functions.
Library g_icuuc{VELLICOR_SONAME_ICUUC};
Library g_icui18n{VELLICOR_SONAME_ICUI18N};
Library g_z{VELLICOR_SONAME_Z};
Library g_lzma{VELLICOR_SONAME_LZMA};
Library g_bz2{VELLICOR_SONAME_BZ2};
Library g_zstd{VELLICOR_SONAME_ZSTD};
Library g_flac{VELLICOR_SONAME_FLAC};
Library g_crypto{VELLICOR_SONAME_CRYPTO};
Library g_udev{VELLICOR_SONAME_UDEV};

// Does not return, which the forwarders rely on: many of the functions they stand for, such as
// ucnv_close or lzma_end, return nothing and could not report that their library is missing. It
// also lets Symbol go on after its checks knowing that the handle and the function are not null.
[[noreturn]] void CannotLoad(const Library& lib, const char* reason) {
  // dlerror may return null, and adding a null pointer to a std::string is undefined, hence the
  // substitute text.
  vel::cli::PrintError(std::string("cannot load ") + lib.soname +
                       ", which this needs: " + (reason ? reason : "unknown reason"));
  // _exit does not flush the stdio buffers, so output already produced, such as the start of a
  // listing or the lines of a manifest, would be lost without this. A plain exit would run static
  // destructors while call_once may still be in progress; one that called into the same library
  // would then wait for itself.
  std::fflush(nullptr);
  ::_exit(vel::cli::ExitFailed);
}

// Gives the address of the named function, loading its library first if no earlier call has. Each
// forwarder keeps the result, so this runs once for each function used, while the library is
// opened once for all of its functions. After crc32_z has opened zlib, for example, the first
// inflate skips the opening and only looks up its own name.
void* Symbol(Library& lib, const char* name) {
  // Two threads may make their first calls into one library at the same moment, through different
  // forwarders. The second waits here until the first has set the handle, so neither can pass a
  // null handle to dlsym.
  std::call_once(lib.opened, [&] {
    // RTLD_NOW resolves all the functions the library itself needs at once, so a broken
    // installation is reported here and not in the middle of a later call. RTLD_LOCAL keeps its
    // symbols from being used to resolve those of libraries loaded afterwards; they are reached
    // through the handle.
    lib.handle = ::dlopen(lib.soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) CannotLoad(lib, ::dlerror());
  });
  // The search has to go through the handle, which covers the library and what it depends on. A
  // search of the whole program could find the forwarder of the same name, which would then call
  // itself without end.
  void* function = ::dlsym(lib.handle, name);
  // The library is there but lacks the function, as when it is older than the headers used to
  // build. The message still names the library, and dlerror's text is the part that tells the two
  // cases apart.
  if (!function) CannotLoad(lib, ::dlerror());
  return function;
}

}  // namespace

// ICU's headers give each function its versioned name (ucol_open_72): the
// library's name for it.
#define VEL_NAME_TEXT(name) #name
// The extra step lets the preprocessor expand the name before # turns it into text. Where ICU's
// headers define ucol_open as ucol_open_72, VEL_NAME(ucol_open) gives "ucol_open_72", while
// VEL_NAME_TEXT(ucol_open) would give "ucol_open". Names that are not macros, such as
// BZ2_bzDecompress, come out unchanged.
#define VEL_NAME(name) VEL_NAME_TEXT(name)
// The first call finds the function; every call goes straight to it after that.
#define VEL_FORWARD(lib, ret, name, params, args)                                            \
  extern "C" ret name params {                                                               \
    static const auto real = reinterpret_cast<decltype(&name)>(Symbol(lib, VEL_NAME(name))); \
    return real args;                                                                        \
  }
// liblzma declares its functions noexcept.
#define VEL_FORWARD_NOEXCEPT(lib, ret, name, params, args)                                   \
  extern "C" ret name params noexcept {                                                      \
    static const auto real = reinterpret_cast<decltype(&name)>(Symbol(lib, VEL_NAME(name))); \
    return real args;                                                                        \
  }

// Every library function the program calls needs an entry here, or linking fails for want of its
// definition. The parameters and the arguments are each in parentheses so that their commas do not
// split the macro's arguments; a function without parameters takes two empty pairs. The compiler
// checks the parameter types against the header, but not the order of arguments of one type: bits
// and value of inflatePrime are both int, and swapping them would compile. The static pointer in
// each forwarder is initialised once even when threads race, and callbacks, as in
// FLAC__stream_decoder_init_stream, are passed on unchanged.
VEL_FORWARD(g_icuuc, void, ucnv_close, (UConverter * converter), (converter))
VEL_FORWARD(g_icuuc, UConverter*, ucnv_open, (const char* converterName, UErrorCode* err), (converterName, err))
VEL_FORWARD(g_icuuc, int32_t, ucnv_toUChars,
            (UConverter * cnv, UChar* dest, int32_t destCapacity, const char* src, int32_t srcLength,
             UErrorCode* pErrorCode),
            (cnv, dest, destCapacity, src, srcLength, pErrorCode))
VEL_FORWARD(g_icuuc, void, uset_close, (USet * set), (set))
VEL_FORWARD(g_icuuc, int32_t, uset_getItemCount, (const USet* set), (set))
VEL_FORWARD(g_icuuc, int32_t, uset_getItem,
            (const USet* set, int32_t itemIndex, UChar32* start, UChar32* end, UChar* str, int32_t strCapacity,
             UErrorCode* ec),
            (set, itemIndex, start, end, str, strCapacity, ec))

VEL_FORWARD(g_icui18n, UCollator*, ucol_open, (const char* loc, UErrorCode* status), (loc, status))
VEL_FORWARD(g_icui18n, UCollator*, ucol_clone, (const UCollator* coll, UErrorCode* status), (coll, status))
VEL_FORWARD(g_icui18n, void, ucol_close, (UCollator * coll), (coll))
VEL_FORWARD(g_icui18n, UColAttributeValue, ucol_getAttribute,
            (const UCollator* coll, UColAttribute attr, UErrorCode* status), (coll, attr, status))
VEL_FORWARD(g_icui18n, void, ucol_setStrength, (UCollator * coll, UCollationStrength strength), (coll, strength))
VEL_FORWARD(g_icui18n, int32_t, ucol_getSortKey,
            (const UCollator* coll, const UChar* source, int32_t sourceLength, uint8_t* result, int32_t resultLength),
            (coll, source, sourceLength, result, resultLength))
VEL_FORWARD(g_icui18n, USet*, ucol_getTailoredSet, (const UCollator* coll, UErrorCode* status), (coll, status))
VEL_FORWARD(g_icui18n, UCollationResult, ucol_strcoll,
            (const UCollator* coll, const UChar* source, int32_t sourceLength, const UChar* target,
             int32_t targetLength),
            (coll, source, sourceLength, target, targetLength))

VEL_FORWARD(g_bz2, int, BZ2_bzDecompress, (bz_stream * strm), (strm))
VEL_FORWARD(g_bz2, int, BZ2_bzDecompressEnd, (bz_stream * strm), (strm))
VEL_FORWARD(g_bz2, int, BZ2_bzDecompressInit, (bz_stream * strm, int verbosity, int small), (strm, verbosity, small))

VEL_FORWARD(g_crypto, int, EVP_DigestFinal_ex, (EVP_MD_CTX * ctx, unsigned char* md, unsigned int* s), (ctx, md, s))
VEL_FORWARD(g_crypto, int, EVP_DigestInit_ex, (EVP_MD_CTX * ctx, const EVP_MD* type, ENGINE* impl), (ctx, type, impl))
VEL_FORWARD(g_crypto, int, EVP_DigestUpdate, (EVP_MD_CTX * ctx, const void* d, size_t cnt), (ctx, d, cnt))
VEL_FORWARD(g_crypto, void, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx))
VEL_FORWARD(g_crypto, EVP_MD_CTX*, EVP_MD_CTX_new, (), ())
VEL_FORWARD(g_crypto, const EVP_MD*, EVP_md5, (), ())
VEL_FORWARD(g_crypto, const EVP_MD*, EVP_sha1, (), ())
VEL_FORWARD(g_crypto, const EVP_MD*, EVP_sha256, (), ())

VEL_FORWARD(g_flac, void, FLAC__stream_decoder_delete, (FLAC__StreamDecoder * decoder), (decoder))
VEL_FORWARD(g_flac, FLAC__bool, FLAC__stream_decoder_finish, (FLAC__StreamDecoder * decoder), (decoder))
VEL_FORWARD(g_flac, FLAC__bool, FLAC__stream_decoder_get_decode_position,
            (const FLAC__StreamDecoder* decoder, FLAC__uint64* position), (decoder, position))
VEL_FORWARD(g_flac, FLAC__StreamDecoderState, FLAC__stream_decoder_get_state, (const FLAC__StreamDecoder* decoder),
            (decoder))
VEL_FORWARD(g_flac, FLAC__StreamDecoderInitStatus, FLAC__stream_decoder_init_stream,
            (FLAC__StreamDecoder * decoder, FLAC__StreamDecoderReadCallback read_callback,
             FLAC__StreamDecoderSeekCallback seek_callback, FLAC__StreamDecoderTellCallback tell_callback,
             FLAC__StreamDecoderLengthCallback length_callback, FLAC__StreamDecoderEofCallback eof_callback,
             FLAC__StreamDecoderWriteCallback write_callback, FLAC__StreamDecoderMetadataCallback metadata_callback,
             FLAC__StreamDecoderErrorCallback error_callback, void* client_data),
            (decoder, read_callback, seek_callback, tell_callback, length_callback, eof_callback, write_callback,
             metadata_callback, error_callback, client_data))
VEL_FORWARD(g_flac, FLAC__StreamDecoder*, FLAC__stream_decoder_new, (), ())
VEL_FORWARD(g_flac, FLAC__bool, FLAC__stream_decoder_process_single, (FLAC__StreamDecoder * decoder), (decoder))
VEL_FORWARD(g_flac, FLAC__bool, FLAC__stream_decoder_process_until_end_of_metadata, (FLAC__StreamDecoder * decoder),
            (decoder))

VEL_FORWARD(g_zstd, ZSTD_DCtx*, ZSTD_createDCtx, (), ())
VEL_FORWARD(g_zstd, ZSTD_DStream*, ZSTD_createDStream, (), ())
VEL_FORWARD(g_zstd, size_t, ZSTD_decompress, (void* dst, size_t dstCapacity, const void* src, size_t compressedSize),
            (dst, dstCapacity, src, compressedSize))
VEL_FORWARD(g_zstd, size_t, ZSTD_decompressStream, (ZSTD_DStream * zds, ZSTD_outBuffer* output, ZSTD_inBuffer* input),
            (zds, output, input))
VEL_FORWARD(g_zstd, size_t, ZSTD_findFrameCompressedSize, (const void* src, size_t srcSize), (src, srcSize))
VEL_FORWARD(g_zstd, size_t, ZSTD_freeDCtx, (ZSTD_DCtx * dctx), (dctx))
VEL_FORWARD(g_zstd, size_t, ZSTD_freeDStream, (ZSTD_DStream * zds), (zds))
VEL_FORWARD(g_zstd, unsigned long long, ZSTD_getFrameContentSize, (const void* src, size_t srcSize), (src, srcSize))
VEL_FORWARD(g_zstd, size_t, ZSTD_getFrameHeader, (ZSTD_frameHeader * zfhPtr, const void* src, size_t srcSize),
            (zfhPtr, src, srcSize))
VEL_FORWARD(g_zstd, unsigned, ZSTD_isError, (size_t code), (code))

VEL_FORWARD(g_z, uLong, adler32, (uLong adler, const Bytef* buf, uInt len), (adler, buf, len))
VEL_FORWARD(g_z, uLong, crc32_z, (uLong crc, const Bytef* buf, z_size_t len), (crc, buf, len))
VEL_FORWARD(g_z, int, inflate, (z_streamp strm, int flush), (strm, flush))
VEL_FORWARD(g_z, int, inflateEnd, (z_streamp strm), (strm))
VEL_FORWARD(g_z, int, inflateInit2_, (z_streamp strm, int windowBits, const char* version, int stream_size),
            (strm, windowBits, version, stream_size))
VEL_FORWARD(g_z, int, inflateInit_, (z_streamp strm, const char* version, int stream_size),
            (strm, version, stream_size))
VEL_FORWARD(g_z, int, inflatePrime, (z_streamp strm, int bits, int value), (strm, bits, value))
VEL_FORWARD(g_z, int, inflateReset, (z_streamp strm), (strm))
VEL_FORWARD(g_z, int, inflateSetDictionary, (z_streamp strm, const Bytef* dictionary, uInt dictLength),
            (strm, dictionary, dictLength))

VEL_FORWARD_NOEXCEPT(g_lzma, lzma_ret, lzma_block_decoder, (lzma_stream * strm, lzma_block* block), (strm, block))
VEL_FORWARD_NOEXCEPT(g_lzma, lzma_ret, lzma_block_header_decode,
                     (lzma_block * block, const lzma_allocator* allocator, const uint8_t* in), (block, allocator, in))
VEL_FORWARD_NOEXCEPT(g_lzma, lzma_ret, lzma_code, (lzma_stream * strm, lzma_action action), (strm, action))
VEL_FORWARD_NOEXCEPT(g_lzma, void, lzma_end, (lzma_stream * strm), (strm))
VEL_FORWARD_NOEXCEPT(g_lzma, lzma_ret, lzma_file_info_decoder,
                     (lzma_stream * strm, lzma_index** dest_index, uint64_t memlimit, uint64_t file_size),
                     (strm, dest_index, memlimit, file_size))
VEL_FORWARD_NOEXCEPT(g_lzma, lzma_ret, lzma_index_buffer_decode,
                     (lzma_index * *i, uint64_t* memlimit, const lzma_allocator* allocator, const uint8_t* in,
                      size_t* in_pos, size_t in_size),
                     (i, memlimit, allocator, in, in_pos, in_size))
VEL_FORWARD_NOEXCEPT(g_lzma, void, lzma_index_end, (lzma_index * i, const lzma_allocator* allocator), (i, allocator))
VEL_FORWARD_NOEXCEPT(g_lzma, void, lzma_index_iter_init, (lzma_index_iter * iter, const lzma_index* i), (iter, i))
VEL_FORWARD_NOEXCEPT(g_lzma, lzma_bool, lzma_index_iter_next, (lzma_index_iter * iter, lzma_index_iter_mode mode),
                     (iter, mode))
VEL_FORWARD_NOEXCEPT(g_lzma, lzma_vli, lzma_index_uncompressed_size, (const lzma_index* i), (i))
VEL_FORWARD_NOEXCEPT(g_lzma, lzma_bool, lzma_lzma_preset, (lzma_options_lzma * options, uint32_t preset),
                     (options, preset))
VEL_FORWARD_NOEXCEPT(g_lzma, lzma_ret, lzma_raw_decoder, (lzma_stream * strm, const lzma_filter* filters),
                     (strm, filters))
VEL_FORWARD_NOEXCEPT(g_lzma, lzma_ret, lzma_stream_decoder, (lzma_stream * strm, uint64_t memlimit, uint32_t flags),
                     (strm, memlimit, flags))
VEL_FORWARD_NOEXCEPT(g_lzma, lzma_ret, lzma_stream_footer_decode, (lzma_stream_flags * options, const uint8_t* in),
                     (options, in))

VEL_FORWARD(g_udev, const char*, udev_device_get_action, (struct udev_device * udev_device), (udev_device))
VEL_FORWARD(g_udev, struct udev_list_entry*, udev_device_get_properties_list_entry, (struct udev_device * udev_device),
            (udev_device))
VEL_FORWARD(g_udev, const char*, udev_device_get_sysattr_value, (struct udev_device * udev_device, const char* sysattr),
            (udev_device, sysattr))
VEL_FORWARD(g_udev, const char*, udev_device_get_sysname, (struct udev_device * udev_device), (udev_device))
VEL_FORWARD(g_udev, const char*, udev_device_get_syspath, (struct udev_device * udev_device), (udev_device))
VEL_FORWARD(g_udev, struct udev_device*, udev_device_new_from_syspath, (struct udev * udev, const char* syspath),
            (udev, syspath))
VEL_FORWARD(g_udev, struct udev_device*, udev_device_unref, (struct udev_device * udev_device), (udev_device))
VEL_FORWARD(g_udev, int, udev_enumerate_add_match_property,
            (struct udev_enumerate * udev_enumerate, const char* property, const char* value),
            (udev_enumerate, property, value))
VEL_FORWARD(g_udev, int, udev_enumerate_add_match_subsystem,
            (struct udev_enumerate * udev_enumerate, const char* subsystem), (udev_enumerate, subsystem))
VEL_FORWARD(g_udev, struct udev_list_entry*, udev_enumerate_get_list_entry, (struct udev_enumerate * udev_enumerate),
            (udev_enumerate))
VEL_FORWARD(g_udev, struct udev_enumerate*, udev_enumerate_new, (struct udev * udev), (udev))
VEL_FORWARD(g_udev, int, udev_enumerate_scan_devices, (struct udev_enumerate * udev_enumerate), (udev_enumerate))
VEL_FORWARD(g_udev, struct udev_enumerate*, udev_enumerate_unref, (struct udev_enumerate * udev_enumerate),
            (udev_enumerate))
VEL_FORWARD(g_udev, const char*, udev_list_entry_get_name, (struct udev_list_entry * list_entry), (list_entry))
VEL_FORWARD(g_udev, struct udev_list_entry*, udev_list_entry_get_next, (struct udev_list_entry * list_entry),
            (list_entry))
VEL_FORWARD(g_udev, const char*, udev_list_entry_get_value, (struct udev_list_entry * list_entry), (list_entry))
VEL_FORWARD(g_udev, int, udev_monitor_enable_receiving, (struct udev_monitor * udev_monitor), (udev_monitor))
VEL_FORWARD(g_udev, int, udev_monitor_filter_add_match_subsystem_devtype,
            (struct udev_monitor * udev_monitor, const char* subsystem, const char* devtype),
            (udev_monitor, subsystem, devtype))
VEL_FORWARD(g_udev, int, udev_monitor_get_fd, (struct udev_monitor * udev_monitor), (udev_monitor))
VEL_FORWARD(g_udev, struct udev_monitor*, udev_monitor_new_from_netlink, (struct udev * udev, const char* name),
            (udev, name))
VEL_FORWARD(g_udev, struct udev_device*, udev_monitor_receive_device, (struct udev_monitor * udev_monitor),
            (udev_monitor))
VEL_FORWARD(g_udev, struct udev_monitor*, udev_monitor_unref, (struct udev_monitor * udev_monitor), (udev_monitor))
VEL_FORWARD(g_udev, struct udev*, udev_new, (), ())
VEL_FORWARD(g_udev, struct udev*, udev_unref, (struct udev * udev), (udev))

VEL_FORWARD(g_z, int, uncompress, (Bytef * dest, uLongf* destLen, const Bytef* source, uLong sourceLen),
            (dest, destLen, source, sourceLen))
