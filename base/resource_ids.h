// Ids of the module's string table (base/string_table.cpp).
#ifndef TSK_BASE_RESOURCE_IDS_H
#define TSK_BASE_RESOURCE_IDS_H

enum : unsigned {
  IDS_SECONDS = 32831,        // " 秒": follows an exposure time
  IDS_FOCAL_LENGTH = 32832,   // "%.1fmm"
  IDS_YES = 32833,            // "是"
  IDS_NO = 32834,             // "否"
  IDS_APERTURE = 32835,       // "%.1f"
  IDS_FOCAL_35MM = 32836,     // "%.0fmm (equiv.)"
  IDS_EXPOSURE_BIAS = 32837,  // "%.1f EV"
  IDS_NOT_JPEG = 32850,       // "不是 JPEG 文件格式。": message of the failed JPEG check
};

#endif  // TSK_BASE_RESOURCE_IDS_H
