#pragma once
// The fourteen BBS files, each a record file that knows where its file lies
// under main_dir or node_dir. The classes whose open() takes an argument hide
// DATAFILE::open(path), so open(0) means the user index.
#include "bbsdata/datafile.h"
#include "bbsdata/records.h"

class SYSDAT1_DAT : public DATAFILE<SYSDAT1DATA> {
public:
    using DATAFILE::open;
    void open();  // main_dir SYSDAT1.DAT
};

class SYSDAT2_DAT : public DATAFILE<SYSDAT2DATA> {
public:
    using DATAFILE::open;
    void open();  // node_dir SYSDAT2.DAT
};

class NODE_DAT : public DATAFILE<NODEDATA> {
public:
    using DATAFILE::open;
    void open();  // node_dir NODE.DAT
};

class USERS_DAT : public DATAFILE<USERSDATA> {
public:
    using DATAFILE::open;
    void open();  // main_dir MWORK\USERS.DAT
};

class USERS_IDX : public DATAFILE<USERSINDEX> {
public:
    // 0: main_dir MWORK\USERS.IDX, 1: MWORK\ALIAS.IDX; any other value opens nothing.
    void open(int16_t which);
};

class USERS_SPM : public DATAFILE<USERSSUPMESSAGES> {
public:
    using DATAFILE::open;
    void open();  // main_dir MWORK\USERS.SPM
};

class USERS_SPF : public DATAFILE<USERSSUPFILES> {
public:
    using DATAFILE::open;
    void open();  // main_dir MWORK\USERS.SPF
};

class MCONF_DAT : public DATAFILE<MCONFDATA> {
public:
    using DATAFILE::open;
    void open();  // main_dir MWORK\MCONF.DAT
};

class NETWORK_DAT : public DATAFILE<NETWORKDATA> {
public:
    using DATAFILE::open;
    void open();  // main_dir MWORK\NETWORK.DAT
};

class MNNNN_HDR : public DATAFILE<MHDRDATA> {
public:
    void open(int16_t area);  // main_dir MWORK\Mnnnn.HDR: area 7 is M0007.HDR
};

class FAREA_DAT : public DATAFILE<FAREADATA> {
public:
    using DATAFILE::open;
    void open();  // main_dir MWORK\FAREA.DAT
};

class DOORS_TMP : public DATAFILE<DOORSTMPDATA> {
public:
    using DATAFILE::open;
    void open();  // node_dir NWORK\DOORS.TMP
};

class WHOSON_DAT : public DATAFILE<WHOSONDATA> {
public:
    using DATAFILE::open;
    void open();  // main_dir MWORK\WHOSON.DAT
};

class EVENTS_DAT : public DATAFILE<EVENTSDATA> {
public:
    void open(const char* name);  // node_dir NWORK\ and the name
};
