#pragma once
// An XSA image (formats/xsa.h) unpacked into a block of the program's heap, the way R, N, B
// (through the virtual disk file) and L read one: as the raw image it holds.

#include <cstdint>
#include <string>

#include "formats/xsa.h"

enum XsaUnpackResult : int {
    XSA_UNPACKED = 0,  // *image holds the image, *bytes long
    XSA_DAMAGED = 1,   // problem says what is wrong, in the reader's words
    XSA_NO_MEMORY = 2, // the image does not fit the heap
};

// Unpacks the XSA image that source holds into a heap block (heap_alloc) of the image's size,
// given in *image (heap_free it) and *bytes; nothing is held unless XSA_UNPACKED.
XsaUnpackResult xsa_unpack_to_heap(const XsaSource& source, uint8_t** image, long* bytes,
                                   std::string& problem);

// True when the open file, of `length` bytes, begins as an XSA image does.
bool xsa_file_says(int file, long length);

// xsa_unpack_to_heap of the open file, of `length` bytes.
XsaUnpackResult xsa_unpack_file_to_heap(int file, long length, uint8_t** image, long* bytes,
                                        std::string& problem);
