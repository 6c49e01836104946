// The machine description: a TOML file whose every key is optional and known. Anything that
// cannot be used (a file that is not TOML, an unknown key at any level, a value of the wrong
// type or out of range, a disk that cannot be opened or whose geometry is unknown) refuses the
// whole description with one message that names the file, the line and what is wrong.

#include "machine/description.h"

#include "host/shown_name.h"
#include "host/whole_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include "machine/bios/emulated_pcat_bios.h"
#include "machine/core/machine.h"
#include "machine/disks/disk_open.h"
#include "machine/disks/pc98_statuses.h"

namespace {

struct Loading {
    std::string path;            // the description as named
    std::string shown;           // the same, as its messages show it (on one line)
    std::string folder;          // where its relative paths start
    std::string error;           // the one message, once something is wrong
    bool only_look = false;      // for a look at the drives: no device taken, no trace file made
    std::vector<int> disk_steps; // per disk of the record: the step a unit reads it at (0: none)
};

constexpr int dos_version_low = 2;
constexpr int dos_version_high = 10;
constexpr long long memory_high = 0xFFFFFFFFLL;
// A board's time limits lengthened this many times at most: 5 s for an answer becomes
// 8 minutes, enough for an emulated board on a host at any load, and still an end to a hang.
constexpr long long board_patience_most = 100;
// The largest description read. A machine of four units with a fault table for every sector of
// two disks each stays below it; anything larger is not a description written by hand or
// by a test, and parsing it would take memory in proportion.
constexpr size_t description_bytes_high = 1024 * 1024;

int fail(Loading& loading, const toml::source_region& where, const std::string& text) {
    if (loading.error.empty()) {
        loading.error = loading.shown;
        if (where.begin.line != 0) {
            loading.error += ':';
            loading.error += std::to_string(where.begin.line);
        }
        loading.error += ": ";
        // The message stays one line: names and text quoted from the file are shown escaped.
        loading.error += shown_name(text);
    }
    return -1;
}

int unknown_key(Loading& loading, const toml::key& key, const std::string& name) {
    return fail(loading, key.source(), "unknown key \"" + name + "\"");
}

std::string resolve(const Loading& loading, const std::string& name) {
    if (!name.empty() && name[0] == '/') {
        return name;
    }
    return loading.folder + name;
}

// An integer from low to high. 0, or -1.
int integer_in(Loading& loading, const toml::node& node, const std::string& name, long long low,
               long long high, long long& value) {
    if (!node.is_integer()) {
        return fail(loading, node.source(), name + " must be an integer");
    }
    value = node.as_integer()->get();
    if (value < low || value > high) {
        return fail(loading, node.source(),
                    name + " must be " + std::to_string(low) + " to " + std::to_string(high) +
                        ", not " + std::to_string(value));
    }
    return 0;
}

int text_of(Loading& loading, const toml::node& node, const std::string& name, std::string& value) {
    if (!node.is_string()) {
        return fail(loading, node.source(), name + " must be a string");
    }
    value = node.as_string()->get();
    // A name is cut at its first NUL when it reaches the host, so it would name another file.
    if (value.find('\0') != std::string::npos) {
        return fail(loading, node.source(), name + " holds a NUL character");
    }
    return 0;
}

int truth_of(Loading& loading, const toml::node& node, const std::string& name, bool& value) {
    if (!node.is_boolean()) {
        return fail(loading, node.source(), name + " must be true or false");
    }
    value = node.as_boolean()->get();
    return 0;
}

const toml::table* table_of(Loading& loading, const toml::node& node, const std::string& name) {
    if (!node.is_table()) {
        fail(loading, node.source(), name + " must be a table");
        return nullptr;
    }
    return node.as_table();
}

// A drive letter A to Z (either case) as an index. 0, or -1.
int drive_letter(Loading& loading, const toml::source_region& where, const std::string& name,
                 const std::string& text, int& drive) {
    if (text.size() != 1 ||
        !((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        return fail(loading, where, name + " must be a drive letter A to Z, not \"" + text + "\"");
    }
    drive = (text[0] & ~0x20) - 'A';
    return 0;
}

int load_dos(Loading& loading, const toml::table& dos, Machine& record) {
    for (auto&& [key, node] : dos) {
        std::string name = "dos." + std::string(key.str());
        long long value = 0;
        if (key == "version") {
            if (integer_in(loading, node, name, dos_version_low, dos_version_high, value) != 0) {
                return -1;
            }
            record.dos_version = static_cast<int>(value);
        } else if (key == "current") {
            std::string text;
            if (text_of(loading, node, name, text) != 0 ||
                drive_letter(loading, node.source(), name, text, record.current_drive) != 0) {
                return -1;
            }
        } else if (key == "pc98") {
            if (truth_of(loading, node, name, record.pc98) != 0) {
                return -1;
            }
        } else if (key == "memory") {
            if (integer_in(loading, node, name, 0, memory_high, value) != 0) {
                return -1;
            }
            record.memory_limit = value;
        } else {
            return unknown_key(loading, key, name);
        }
    }
    return 0;
}

int load_drive(Loading& loading, const toml::key& letter, const toml::node& node, Machine& record) {
    std::string name = "drive." + std::string(letter.str());
    int drive = 0;
    if (drive_letter(loading, letter.source(), "the drive of [" + name + "]",
                     std::string(letter.str()), drive) != 0) {
        return -1;
    }
    const toml::table* table = table_of(loading, node, name);
    if (table == nullptr) {
        return -1;
    }
    long long unit = drive < unit_count ? drive : -1;
    long long daua = -1;
    for (auto&& [key, value] : *table) {
        std::string key_name = name + "." + std::string(key.str());
        if (key == "unit") {
            if (integer_in(loading, value, key_name, 0, unit_count - 1, unit) != 0) {
                return -1;
            }
        } else if (key == "daua") {
            if (integer_in(loading, value, key_name, 0, 255, daua) != 0) {
                return -1;
            }
        } else {
            return unknown_key(loading, key, key_name);
        }
    }
    if (unit < 0) {
        return fail(loading, node.source(), name + " needs unit = 0 to 3");
    }
    record.drives[drive].unit = static_cast<int>(unit);
    record.drives[drive].daua =
        daua >= 0 ? static_cast<uint8_t>(daua) : default_daua(static_cast<int>(unit));
    return 0;
}

// An array of exactly `count` integers, each in its range. 0, or -1.
int integer_list(Loading& loading, const toml::node& node, const std::string& name,
                 const std::string& form, int count, const long long low[], const long long high[],
                 long long values[]) {
    const toml::array* list = node.as_array();
    if (list == nullptr || static_cast<int>(list->size()) != count) {
        return fail(loading, node.source(), name + " must be " + form);
    }
    for (int i = 0; i < count; ++i) {
        const toml::node& item = *list->get(static_cast<size_t>(i));
        if (!item.is_integer()) {
            return fail(loading, item.source(), name + " must be " + form);
        }
        if (integer_in(loading, item, name + "[" + std::to_string(i) + "]", low[i], high[i],
                       values[i]) != 0) {
            return -1;
        }
    }
    return 0;
}

// A fault's `op`. 0, or -1.
int fault_op_of(Loading& loading, const toml::node& value, const std::string& name, FaultOp& op) {
    std::string text;
    if (text_of(loading, value, name, text) != 0) {
        return -1;
    }
    if (text == "read") {
        op = FAULT_READ;
    } else if (text == "write") {
        op = FAULT_WRITE;
    } else if (text == "id") {
        op = FAULT_ID;
    } else {
        return fail(loading, value.source(),
                    name + " must be \"read\", \"write\" or \"id\", not \"" + text + "\"");
    }
    return 0;
}

struct NamedCondition {
    std::string_view name;
    Condition condition;
};

// The `error` names of a fault.
// clang-format off
constexpr NamedCondition fault_error_names[] = {
    {"crc",       Condition::data_crc_error},
    {"missing",   Condition::sector_not_found},
    {"no-mark",   Condition::no_id_mark},
    {"seek",      Condition::seek_failure},
    {"not-ready", Condition::not_ready},
    {"protected", Condition::write_protected},
};
// clang-format on

// A fault's `error` name, as its condition. 0, or -1.
int fault_error_of(Loading& loading, const toml::node& value, const std::string& name,
                   AttemptStatus& status) {
    std::string error;
    if (text_of(loading, value, name, error) != 0) {
        return -1;
    }
    for (const NamedCondition& named : fault_error_names) {
        if (named.name == error) {
            status = attempt_status(named.condition);
            return 0;
        }
    }
    return fail(loading, value.source(),
                name + " must be one of crc, missing, no-mark, seek, not-ready, protected, not \"" +
                    error + "\"");
}

// A fault's statuses from what it gives (pc98 and at are -1 when not given). Beside an error
// name each status given stands for its own BIOS; alone, a status gives the condition it names,
// and so the other BIOS that condition's status.
void settle_fault_status(bool have_error, long long pc98, long long at, AttemptStatus& status) {
    if (!have_error) {
        if (pc98 >= 0) {
            status = pc98_given_status(static_cast<uint8_t>(pc98));
        } else if (at >= 0) {
            status = pcat_given_status(static_cast<uint8_t>(at));
        }
    }
    if (pc98 >= 0) {
        status.pc98 = static_cast<uint8_t>(pc98);
    }
    if (at >= 0) {
        status.at = static_cast<uint8_t>(at);
    }
}

int load_fault(Loading& loading, const toml::node& node, const std::string& name, FaultRule& rule) {
    const toml::table* table = table_of(loading, node, name);
    if (table == nullptr) {
        return -1;
    }
    bool have_cylinder = false;
    bool have_head = false;
    bool have_error = false;
    long long pc98 = -1;
    long long at = -1;
    for (auto&& [key, value] : *table) {
        std::string key_name = name + "." + std::string(key.str());
        long long number = 0;
        if (key == "cylinder") {
            if (integer_in(loading, value, key_name, 0, 255, number) != 0) {
                return -1;
            }
            rule.cylinder = static_cast<int>(number);
            have_cylinder = true;
        } else if (key == "head") {
            if (integer_in(loading, value, key_name, 0, 1, number) != 0) {
                return -1;
            }
            rule.head = static_cast<int>(number);
            have_head = true;
        } else if (key == "sector") {
            if (integer_in(loading, value, key_name, 0, 255, number) != 0) {
                return -1;
            }
            rule.sector = static_cast<int>(number);
        } else if (key == "op") {
            if (fault_op_of(loading, value, key_name, rule.op) != 0) {
                return -1;
            }
        } else if (key == "error") {
            if (fault_error_of(loading, value, key_name, rule.status) != 0) {
                return -1;
            }
            have_error = true;
        } else if (key == "pc98") {
            if (integer_in(loading, value, key_name, 1, 255, pc98) != 0) {
                return -1;
            }
        } else if (key == "at") {
            if (integer_in(loading, value, key_name, 1, 255, at) != 0) {
                return -1;
            }
        } else if (key == "times") {
            if (integer_in(loading, value, key_name, 1, 0x7FFFFFFF, number) != 0) {
                return -1;
            }
            rule.times = static_cast<int>(number);
        } else {
            return unknown_key(loading, key, key_name);
        }
    }
    if (!have_cylinder || !have_head) {
        return fail(loading, node.source(), name + " needs cylinder and head");
    }
    if (!have_error && pc98 < 0 && at < 0) {
        return fail(loading, node.source(), name + " needs error, pc98 or at");
    }
    settle_fault_status(have_error, pc98, at, rule.status);
    return 0;
}

// Opens a disk of the machine and gives its index in the record's disks; a file opened before
// (under any name) is the same disk. A disk waiting in a `next` list is only checked, and put
// away until it is swapped in. 0, or -1.
int open_disk(Loading& loading, const toml::node& node, const std::string& name,
              const RawGeometry& geometry, Machine& record, int& index, bool waiting) {
    std::string file;
    if (text_of(loading, node, name, file) != 0) {
        return -1;
    }
    if (file.empty()) {
        return fail(loading, node.source(), name + " is empty");
    }
    // Known before it is opened, since a device is held exclusively and would refuse a second
    // open of its own.
    std::string path = resolve(loading, file);
    struct stat info = {};
    bool found = stat(path.c_str(), &info) == 0;
    if (found) {
        for (size_t i = 0; i < record.disks.size(); ++i) {
            if (record.disks[i]->file_device == static_cast<uint64_t>(info.st_dev) &&
                record.disks[i]->file_inode == static_cast<uint64_t>(info.st_ino)) {
                index = static_cast<int>(i);
                return 0;
            }
        }
    }
    std::string problem;
    std::unique_ptr<Disk> disk = disk_open(path, geometry, problem,
                                           loading.only_look ? DISK_LOOK
                                           : waiting         ? DISK_CHECK
                                                             : DISK_USE,
                                           found ? &info : nullptr);
    if (disk == nullptr) {
        return fail(loading, node.source(), name + " \"" + file + "\" " + problem);
    }
    record.disks.push_back(std::move(disk));
    index = static_cast<int>(record.disks.size()) - 1;
    return 0;
}

// A unit's `answers`: the PC-98 device classes it answers through. 0, or -1.
int load_answers(Loading& loading, const toml::node& value, const std::string& key_name,
                 UnitState& unit) {
    const toml::array* list = value.as_array();
    if (list == nullptr) {
        return fail(loading, value.source(),
                    key_name + " must be an array of \"1x\", \"7x\", \"9x\"");
    }
    unit.answers_given = true;
    unit.answers = 0;
    for (const toml::node& item : *list) {
        std::string answer;
        if (text_of(loading, item, key_name + " item", answer) != 0) {
            return -1;
        }
        if (answer == "1x") {
            unit.answers |= ANSWERS_1X;
        } else if (answer == "7x") {
            unit.answers |= ANSWERS_7X;
        } else if (answer == "9x") {
            unit.answers |= ANSWERS_9X;
        } else {
            return fail(loading, item.source(),
                        key_name + " holds \"" + answer +
                            "\": a device class is \"1x\", \"7x\" or \"9x\"");
        }
    }
    return 0;
}

// A unit's `eject` point. 0, or -1.
int load_eject(Loading& loading, const toml::node& value, const std::string& key_name,
               UnitState& unit) {
    constexpr long long low[2] = {0, 0};
    constexpr long long high[2] = {255, 1};
    long long values[2] = {};
    if (integer_list(loading, value, key_name, "[cylinder, head]", 2, low, high, values) != 0) {
        return -1;
    }
    unit.eject_given = true;
    unit.eject_cylinder = static_cast<int>(values[0]);
    unit.eject_head = static_cast<int>(values[1]);
    return 0;
}

// A unit's `[[fault]]` tables. 0, or -1.
int load_faults(Loading& loading, const toml::node& value, const std::string& key_name,
                UnitState& unit) {
    const toml::array* list = value.as_array();
    if (list == nullptr) {
        return fail(loading, value.source(),
                    key_name + " must be an array of tables ([[" + key_name + "]])");
    }
    for (size_t i = 0; i < list->size(); ++i) {
        FaultRule rule;
        if (load_fault(loading, *list->get(i), key_name + "[" + std::to_string(i) + "]", rule) !=
            0) {
            return -1;
        }
        unit.faults.push_back(rule);
    }
    return 0;
}

// A unit's disks: the one in the drive, then those of its `next` list, only checked. 0, or -1.
int open_unit_disks(Loading& loading, const std::string& name, const toml::node* first_disk,
                    const toml::node* next_disks, const RawGeometry& geometry,
                    const BoardWiring& wiring, Machine& record, UnitState& unit) {
    if (first_disk != nullptr) {
        int index = 0;
        if (open_disk(loading, *first_disk, name + ".disk", geometry, record, index, false) != 0) {
            return -1;
        }
        record.disks[static_cast<size_t>(index)]->wiring = wiring;
        unit.disks.push_back(index);
        unit.has_first_disk = true;
        unit.disk_index = 0;
    }
    if (next_disks != nullptr) {
        const toml::array& list = *next_disks->as_array();
        for (size_t i = 0; i < list.size(); ++i) {
            int index = 0;
            if (open_disk(loading, *list.get(i), name + ".next[" + std::to_string(i) + "]",
                          geometry, record, index, true) != 0) {
                return -1;
            }
            record.disks[static_cast<size_t>(index)]->wiring = wiring;
            unit.disks.push_back(index);
        }
    }
    return 0;
}

// Gives the unit's step to each of its disks (`where` the step's key, else the unit's table).
// One that holds a track a cylinder whatever drive wrote it (an image of sectors, a block device)
// has no other tracks to step over, so a step of 2 is refused for it; so is a disk that another
// unit reads at another step. 0, or -1.
int take_step(Loading& loading, const toml::source_region& where, const std::string& name,
              Machine& record, UnitState& unit) {
    loading.disk_steps.resize(record.disks.size(), 0);
    for (int index : unit.disks) {
        Disk& disk = *record.disks[static_cast<size_t>(index)];
        int& taken = loading.disk_steps[static_cast<size_t>(index)];
        const std::string shown = disk.path.substr(disk.path.rfind('/') + 1);
        if (taken != 0 && taken != unit.step) {
            return fail(loading, where,
                        name + " reads \"" + shown + "\" at step " + std::to_string(unit.step) +
                            ", and another unit at step " + std::to_string(taken));
        }
        taken = unit.step;
        if (unit.step != 1 && !disk.takes_step()) {
            return fail(loading, where,
                        name +
                            ".step = 2 reads every other track of a flux capture or board, "
                            "and \"" +
                            disk.path.substr(disk.path.rfind('/') + 1) +
                            "\" holds one track a cylinder (" + disk.describe() + ")");
        }
        disk.track_step = unit.step;
    }
    return 0;
}

int load_unit(Loading& loading, const toml::key& index, const toml::node& node, Machine& record) {
    std::string name = "unit." + std::string(index.str());
    std::string_view text = index.str();
    if (text.size() != 1 || text[0] < '0' || text[0] >= '0' + unit_count) {
        return fail(loading, index.source(),
                    "[" + name + "]: a unit is 0 to " + std::to_string(unit_count - 1));
    }
    UnitState& unit = record.units[text[0] - '0'];
    const toml::table* table = table_of(loading, node, name);
    if (table == nullptr) {
        return -1;
    }
    unit.described = true;
    // The geometry applies to every raw disk of the unit, so it is read before the disks.
    RawGeometry geometry;
    if (const toml::node* given = table->get("geometry")) {
        constexpr long long low[3] = {1, 1, 1};
        constexpr long long high[3] = {max_cylinders, 2, 255};
        long long values[3] = {};
        if (integer_list(loading, *given, name + ".geometry", "[cylinders, heads, sectors]", 3, low,
                         high, values) != 0) {
            return -1;
        }
        geometry = {static_cast<int>(values[0]), static_cast<int>(values[1]),
                    static_cast<int>(values[2])};
    }
    BoardWiring wiring;
    const toml::node* first_disk = nullptr;
    const toml::node* next_disks = nullptr;
    const toml::node* board_drive = nullptr;
    const toml::node* step = nullptr;
    for (auto&& [key, value] : *table) {
        std::string key_name = name + "." + std::string(key.str());
        if (key == "disk") {
            first_disk = &value;
        } else if (key == "next") {
            if (!value.is_array()) {
                return fail(loading, value.source(), key_name + " must be an array of strings");
            }
            next_disks = &value;
        } else if (key == "write_protected") {
            bool flag = false;
            if (truth_of(loading, value, key_name, flag) != 0) {
                return -1;
            }
            unit.write_protected = flag ? 1 : 0;
        } else if (key == "answers") {
            if (load_answers(loading, value, key_name, unit) != 0) {
                return -1;
            }
        } else if (key == "eject") {
            if (load_eject(loading, value, key_name, unit) != 0) {
                return -1;
            }
        } else if (key == "geometry") {
            // Read above.
        } else if (key == "bus") {
            std::string bus;
            if (text_of(loading, value, key_name, bus) != 0) {
                return -1;
            }
            if (bus != "ibm" && bus != "shugart") {
                return fail(loading, value.source(), key_name + " is \"ibm\" or \"shugart\"");
            }
            wiring.shugart = bus == "shugart";
        } else if (key == "board_drive") {
            board_drive = &value;
        } else if (key == "step") {
            long long given = 1;
            if (integer_in(loading, value, key_name, 1, 2, given) != 0) {
                return -1;
            }
            unit.step = static_cast<int>(given);
            step = &value;
        } else if (key == "board_patience") {
            long long factor = 1;
            if (integer_in(loading, value, key_name, 1, board_patience_most, factor) != 0) {
                return -1;
            }
            wiring.patience = static_cast<int>(factor);
        } else if (key == "fault") {
            if (load_faults(loading, value, key_name, unit) != 0) {
                return -1;
            }
        } else {
            return unknown_key(loading, key, key_name);
        }
    }
    if (board_drive != nullptr) {
        // Known once the bus is: two drives hang on an IBM PC cable, three on a Shugart one.
        std::optional<int64_t> drive = board_drive->value<int64_t>();
        int64_t last = wiring.shugart ? 2 : 1;
        if (!drive || *drive < 0 || *drive > last) {
            return fail(loading, board_drive->source(),
                        name + ".board_drive is 0 to " + std::to_string(last) + " on the " +
                            (wiring.shugart ? "Shugart" : "IBM PC") + " bus");
        }
        wiring.drive = static_cast<int>(*drive);
    }
    if (open_unit_disks(loading, name, first_disk, next_disks, geometry, wiring, record, unit) !=
        0) {
        return -1;
    }
    return take_step(loading, step != nullptr ? step->source() : node.source(), name, record, unit);
}

int load_units(Loading& loading, const toml::node& node, Machine& record) {
    const toml::table* units = table_of(loading, node, "unit");
    if (units == nullptr) {
        return -1;
    }
    for (auto&& [index, value] : *units) {
        if (load_unit(loading, index, value, record) != 0) {
            return -1;
        }
    }
    return 0;
}

// The key of another drive table that names the same drive as `letter` in the other case
// ([drive.a] beside [drive.A]), or nullptr.
const toml::key* other_table_of_drive(const toml::table& drives, const toml::key& letter) {
    for (auto&& [other, value] : drives) {
        std::string_view a = other.str();
        std::string_view b = letter.str();
        if (&other != &letter && a.size() == 1 && b.size() == 1 &&
            (a[0] & ~0x20) == (b[0] & ~0x20)) {
            return &other;
        }
    }
    return nullptr;
}

// True when `later` begins after `earlier` in the file.
bool comes_after(const toml::source_region& later, const toml::source_region& earlier) {
    if (later.begin.line != earlier.begin.line) {
        return later.begin.line > earlier.begin.line;
    }
    return later.begin.column > earlier.begin.column;
}

int load_drives(Loading& loading, const toml::node& node, Machine& record) {
    const toml::table* drives = table_of(loading, node, "drive");
    if (drives == nullptr) {
        return -1;
    }
    for (auto&& [letter, value] : *drives) {
        // One table would silently override the other: the later one is named at its line.
        if (const toml::key* other = other_table_of_drive(*drives, letter);
            other != nullptr && comes_after(letter.source(), other->source())) {
            return fail(loading, letter.source(),
                        "[drive." + std::string(letter.str()) + "] names the drive of [drive." +
                            std::string(other->str()) + "] again");
        }
        if (load_drive(loading, letter, value, record) != 0) {
            return -1;
        }
    }
    return 0;
}

int load_table(Loading& loading, const toml::table& top, Machine& record) {
    const toml::node* drives = nullptr;
    for (auto&& [key, value] : top) {
        if (key == "trace") {
            if (text_of(loading, value, "trace", record.trace_path) != 0) {
                return -1;
            }
            if (record.trace_path.empty()) {
                return fail(loading, value.source(), "trace is empty");
            }
        } else if (key == "dos") {
            const toml::table* dos = table_of(loading, value, "dos");
            if (dos == nullptr || load_dos(loading, *dos, record) != 0) {
                return -1;
            }
        } else if (key == "drive") {
            drives = &value;
        } else if (key == "unit") {
            if (load_units(loading, value, record) != 0) {
                return -1;
            }
        } else {
            return unknown_key(loading, key, std::string(key.str()));
        }
    }
    if (drives != nullptr) {
        return load_drives(loading, *drives, record);
    }
    // Without drive tables the letter of index n names unit n, for every unit described.
    for (int unit = 0; unit < unit_count; ++unit) {
        if (record.units[unit].described) {
            record.drives[unit].unit = unit;
            record.drives[unit].daua = default_daua(unit);
        }
    }
    return 0;
}

// Refuses a description that is not a regular file of at most description_bytes_high bytes:
// a device or a pipe may never end. 0, or -1 with the message.
int check_description_file(Loading& loading, int fd) {
    struct stat info = {};
    if (fstat(fd, &info) != 0) {
        loading.error = loading.shown + ": cannot be read: " + std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        loading.error = loading.shown + ": is not a regular file";
        return -1;
    }
    if (static_cast<unsigned long long>(info.st_size) > description_bytes_high) {
        loading.error = loading.shown + ": holds " + std::to_string(info.st_size) +
                        " bytes, more than the " + std::to_string(description_bytes_high) +
                        " a description may hold";
        return -1;
    }
    return 0;
}

// Reads the description's text. 0, or -1 with the message.
int read_text(Loading& loading, std::string& text) {
    // Not blocking, so that opening a pipe with no writer returns and is refused.
    int fd = open(loading.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        loading.error = loading.shown + ": cannot be read: " + std::strerror(errno);
        return -1;
    }
    if (check_description_file(loading, fd) != 0) {
        close(fd);
        return -1;
    }
    char chunk[4096];
    for (;;) {
        long got = read_fully(fd, chunk, sizeof chunk);
        if (got < 0) {
            loading.error = loading.shown + ": cannot be read: " + std::strerror(errno);
            close(fd);
            return -1;
        }
        if (got == 0) {
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
        // A file that grows while it is read is held to the same bound.
        if (text.size() > description_bytes_high) {
            loading.error = loading.shown + ": holds more than the " +
                            std::to_string(description_bytes_high) +
                            " bytes a description may hold";
            close(fd);
            return -1;
        }
    }
    close(fd);
    return 0;
}

// The line of the first byte above 7Fh that stands outside a quoted string or a comment, or 0
// when there is none. TOML takes such characters only there; the parser, handed one elsewhere,
// can reach a place its authors took to be unreachable (seen with U+FEEF), so such a text is
// refused before it is parsed.
int line_of_unquoted_non_ascii(const std::string& text) {
    enum Place { PLAIN, COMMENT, BASIC, LITERAL, MULTI_BASIC, MULTI_LITERAL };
    Place place = PLAIN;
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool three = i + 2 < text.size() && text[i + 1] == c && text[i + 2] == c;
        if (c == '\n') {
            ++line;
            if (place == COMMENT || place == BASIC || place == LITERAL) {
                place = PLAIN;
            }
            continue;
        }
        switch (place) {
        case PLAIN:
            if (static_cast<unsigned char>(c) > 0x7F) {
                return line;
            }
            if (c == '#') {
                place = COMMENT;
            } else if (c == '"' || c == '\'') {
                place =
                    three ? (c == '"' ? MULTI_BASIC : MULTI_LITERAL) : (c == '"' ? BASIC : LITERAL);
                i += three ? 2 : 0;
            }
            break;
        case BASIC:
        case MULTI_BASIC:
            if (c == '\\') {
                ++i; // the escaped character, a newline included
                line += i < text.size() && text[i] == '\n' ? 1 : 0;
            } else if (c == '"' && (place == BASIC || three)) {
                i += place == BASIC ? 0 : 2;
                place = PLAIN;
            }
            break;
        case LITERAL:
        case MULTI_LITERAL:
            if (c == '\'' && (place == LITERAL || three)) {
                i += place == LITERAL ? 0 : 2;
                place = PLAIN;
            }
            break;
        case COMMENT:
            break;
        }
    }
    return 0;
}

} // namespace

int machine_load_description(const std::string& path, std::string& error, bool only_look) {
    Loading loading;
    loading.only_look = only_look;
    loading.path = path;
    loading.shown = shown_name(path);
    size_t slash = path.rfind('/');
    loading.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string text;
    if (read_text(loading, text) != 0) {
        error = loading.error;
        return -1;
    }
    if (int line = line_of_unquoted_non_ascii(text)) {
        loading.error = loading.shown + ":" + std::to_string(line) +
                        ": not TOML: a character beyond ASCII outside quotes and comments";
        error = loading.error;
        return -1;
    }
    toml::table top;
    try {
        top = toml::parse(text, path);
    } catch (const toml::parse_error& problem) {
        fail(loading, problem.source(), "not TOML: " + std::string(problem.description()));
        error = loading.error;
        return -1;
    }
    Machine record;
    if (load_table(loading, top, record) != 0) {
        machine_close_files(record);
        error = loading.error;
        return -1;
    }
    if (!record.trace_path.empty()) {
        std::string trace = resolve(loading, record.trace_path);
        // Lines appended to a disk, or a file made where a disk takes it as one of its own (a
        // stream of a KryoFlux set), would change the disk behind the machine's back.
        for (const std::unique_ptr<Disk>& disk : record.disks) {
            if (disk->holds_file(trace.c_str())) {
                error = loading.shown + ": trace \"" + shown_name(record.trace_path) +
                        "\" is a disk of the machine";
                machine_close_files(record);
                return -1;
            }
        }
        // A look makes no trace file: one that is not there yet is left so.
        int create = only_look ? 0 : O_CREAT;
        record.trace_fd = open(trace.c_str(), O_WRONLY | create | O_APPEND | O_CLOEXEC, 0666);
        if (record.trace_fd < 0 && !(only_look && errno == ENOENT)) {
            error = loading.shown + ": trace \"" + shown_name(record.trace_path) +
                    "\" cannot be opened: " + std::strerror(errno);
            machine_close_files(record);
            return -1;
        }
    }
    // A disk that waits in a `next` list was checked above; it is put away until swapped in.
    for (size_t i = 0; i < record.disks.size(); ++i) {
        if (!disk_in_a_drive(record, static_cast<int>(i))) {
            record.disks[i]->put_away();
        }
    }
    machine_install(std::move(record));
    return 0;
}
