#pragma once
// The program's record-file objects and their start-up and exit.
#include <cstdint>

#include "bbsdata/files.h"

// Constructed closed before the door's entry runs, in this order, and
// destroyed in reverse.
extern SYSDAT1_DAT sysdat1_file;
extern SYSDAT2_DAT sysdat2_file;
extern NODE_DAT node_file;
extern USERS_DAT users_file;
extern USERS_IDX users_index;
extern USERS_IDX alias_index;
extern USERS_SPM users_spm_file;
extern USERS_SPF users_spf_file;
extern MCONF_DAT mconf_file;
extern NETWORK_DAT network_file;
extern MNNNN_HDR mhdr_file;
extern FAREA_DAT farea_file;
extern DOORS_TMP doors_file;
extern WHOSON_DAT whoson_file;
extern EVENTS_DAT events_file;

extern int16_t conference_count;  // records of MWORK\MCONF.DAT, low 16 bits
extern int16_t file_area_count;   // records of MWORK\FAREA.DAT, low 16 bits

// SHARE check, SYSDAT1.DAT record 1, the conference and file-area counts, the
// user files and indexes left open; registers close_all_streams at exit.
void open_bbs_data();
// share_installed from INT 2Fh AX=1000h.
void detect_share();
// Exit handler: closes every record file through its own close, so its
// destructor finds it closed.
void close_all_streams();
