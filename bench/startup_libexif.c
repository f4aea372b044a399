/* The smallest useful libexif program, the peer of one `tessark info` of one
 * file in the start-up figures (bench/startup.sh): it loads the Exif block
 * of each file named, prints the fields `tessark info` shows first as
 * libexif's texts, and exits. C and libexif only, as such a tool is built. */
#include <libexif/exif-data.h>
#include <stdio.h>

int main(int argc, char** argv) {
  static const ExifTag kTags[] = {EXIF_TAG_MAKE,          EXIF_TAG_MODEL,   EXIF_TAG_DATE_TIME_ORIGINAL,
                                  EXIF_TAG_FLASH,         EXIF_TAG_FNUMBER, EXIF_TAG_EXPOSURE_TIME,
                                  EXIF_TAG_FOCAL_LENGTH,  EXIF_TAG_PIXEL_X_DIMENSION,
                                  EXIF_TAG_PIXEL_Y_DIMENSION};
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    ExifData* data = exif_data_new_from_file(argv[i]);
    if (!data) {
      fprintf(stderr, "%s: no Exif data\n", argv[i]);
      status = 1;
      continue;
    }
    printf("%s\n", argv[i]);
    for (size_t t = 0; t < sizeof kTags / sizeof kTags[0]; ++t) {
      ExifEntry* entry = exif_data_get_entry(data, kTags[t]);
      char text[256];
      if (entry && exif_entry_get_value(entry, text, sizeof text))
        printf("  %-24s %s\n", exif_tag_get_name(kTags[t]), text);
    }
    exif_data_unref(data);
  }
  return status;
}
