#pragma once
// The messages that several commands share, byte for byte as the user sees them (the missing
// full stops of the two "Can't open" messages included).

constexpr char message_no_memory[] = "No enough memory.\n";
constexpr char message_cant_open_output[] = "Can't open output Virtual disk file\n";
constexpr char message_cant_open_input[] = "Can't open input Virtual disk file\n";
constexpr char message_cant_read_image[] = "Can't read Virtual disk file.\n";
constexpr char message_cant_write_image[] = "Can't write Virtual disk file.\n";
constexpr char message_cant_read_disk[] = "Can't read Real disk.\n";
constexpr char message_cant_write_disk[] = "Can't write Real disk.\n";
constexpr char message_source_not_2dd[] = "Source disk isn't 2DD 9/8 sector format.\n";
constexpr char message_target_not_2dd[] = "Real disk isn't 2DD 9/8 sector format.\n";
constexpr char message_cant_read_real_disk[] = "Can't read real disk.\n"; // the disk BIOS path's
constexpr char message_cant_write_real_disk[] = "Can't write real disk.\n";

// L and the rescue pass need the error image a copy left beside the file.
constexpr char message_no_error_image[] = "No ZARDO error image for the Virtual disk file.\n";
constexpr char message_error_image_wrong_size[] = "ZARDO error image isn't 1440 bytes.\n";
