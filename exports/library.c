/* The shared library's own translation unit. Everything libtessark does comes
 * from the core archive that is linked into it whole; the core's module
 * constructor and destructor are the library's attach and detach. */
