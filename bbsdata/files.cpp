/*
 * Gives each record file its place on disk. The open methods pick a directory and a relative name
 * and hand both to open_under, which joins them and calls the base class open. main_dir and
 * node_dir must therefore be filled in first.
 */
#include "bbsdata/files.h"

#include <cstdio>

namespace {

// path_join of dir and name, then the record file's open; a refused path
// (too long) opens nothing.
template <typename File>
void open_under(File& file, const char* dir, const char* name) {
    char path[dir_size];
    // path_join returns its buffer, empty on refusal. The qualified call reaches the base
    // open(path) directly; a plain file.open(path) would make EVENTS_DAT::open call itself without
    // end.
    if (path_join(path, dir, name)[0]) file.DATAFILE<decltype(file.record)>::open(path);
}

}  // namespace

void SYSDAT1_DAT::open() { open_under(*this, main_dir, "SYSDAT1.DAT"); }
void SYSDAT2_DAT::open() { open_under(*this, node_dir, "SYSDAT2.DAT"); }
void NODE_DAT::open() { open_under(*this, node_dir, "NODE.DAT"); }
void USERS_DAT::open() { open_under(*this, main_dir, "MWORK\\USERS.DAT"); }
void USERS_SPM::open() { open_under(*this, main_dir, "MWORK\\USERS.SPM"); }
void USERS_SPF::open() { open_under(*this, main_dir, "MWORK\\USERS.SPF"); }
void MCONF_DAT::open() { open_under(*this, main_dir, "MWORK\\MCONF.DAT"); }
void NETWORK_DAT::open() { open_under(*this, main_dir, "MWORK\\NETWORK.DAT"); }
void FAREA_DAT::open() { open_under(*this, main_dir, "MWORK\\FAREA.DAT"); }
void DOORS_TMP::open() { open_under(*this, node_dir, "NWORK\\DOORS.TMP"); }
void WHOSON_DAT::open() { open_under(*this, main_dir, "MWORK\\WHOSON.DAT"); }

void USERS_IDX::open(int16_t which) {
    if (which == 0) open_under(*this, main_dir, "MWORK\\USERS.IDX");
    if (which == 1) open_under(*this, main_dir, "MWORK\\ALIAS.IDX");
}

void MNNNN_HDR::open(int16_t area) {
    char name[32];
    // Four digits is a minimum width: area 12345 gives M12345.HDR.
    std::snprintf(name, sizeof name, "MWORK\\M%04d.HDR", int{area});
    open_under(*this, main_dir, name);
}

void EVENTS_DAT::open(const char* name) {
    char relative[dir_size];
    // Two joins, each with its own length check: NWORK and the name first, then node_dir in front.
    if (path_join(relative, "NWORK", name)[0]) open_under(*this, node_dir, relative);
}
