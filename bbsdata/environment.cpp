/*
 * Holds the record-file objects and runs the door's start-up and exit. Start-up settles
 * share_installed, takes the system record and two counts from files it closes again, then leaves
 * the user files and indexes open. The exit handler it registers closes those and whatever was
 * opened later.
 */
#include "bbsdata/environment.h"

#include "pc/core/pc.h"
#include "pc/models/dos/files.h"

// One translation unit, so the construction order is the order written here.
SYSDAT1_DAT sysdat1_file;
SYSDAT2_DAT sysdat2_file;
NODE_DAT node_file;
USERS_DAT users_file;
USERS_IDX users_index;
USERS_IDX alias_index;
USERS_SPM users_spm_file;
USERS_SPF users_spf_file;
MCONF_DAT mconf_file;
NETWORK_DAT network_file;
MNNNN_HDR mhdr_file;
FAREA_DAT farea_file;
DOORS_TMP doors_file;
WHOSON_DAT whoson_file;
EVENTS_DAT events_file;

int16_t conference_count = 0;
int16_t file_area_count = 0;

namespace {
constexpr uint16_t share_check = 0x1000;  // INT 2Fh AX=1000h
constexpr uint8_t share_present = 0xFF;
}  // namespace

void detect_share() {
    pc::Regs r{};
    r.x.ax = share_check;
    pc::int86(0x2F, &r, &r);
    share_installed = r.h.al == share_present ? 1 : 0;
}

void open_bbs_data() {
    // Comes before the first read because each transfer consults share_installed to decide whether
    // to lock.
    detect_share();
    sysdat1_file.open();
    sysdat1_file.read(1);
    // Closing touches only the stream, so the record just read stays available in
    // sysdat1_file.record.
    sysdat1_file.close();
    mconf_file.open();
    conference_count = int16_t(mconf_file.record_count());
    mconf_file.close();
    farea_file.open();
    file_area_count = int16_t(farea_file.record_count());
    farea_file.close();
    users_file.open();
    users_spm_file.open();
    users_spf_file.open();
    users_index.open(0);
    alias_index.open(1);
    pc::atexit(close_all_streams);
}

// Objects that are not open ignore the call. The rest clear is_open before close_all runs, so no
// destructor closes a stream twice.
void close_all_streams() {
    sysdat1_file.close();
    sysdat2_file.close();
    node_file.close();
    users_file.close();
    users_index.close();
    alias_index.close();
    users_spm_file.close();
    users_spf_file.close();
    mconf_file.close();
    network_file.close();
    mhdr_file.close();
    farea_file.close();
    doors_file.close();
    whoson_file.close();
    events_file.close();
    // Then every other stream still open (a file being shown when the run ended).
    pc::dos::close_all();
}
