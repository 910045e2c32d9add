/* The core's writable data in sections of its own, so that the runner can
   load the program image afresh for every run, as DOS does. */
SECTIONS
{
  .core_image_data : {
    __core_data_start = .;
    *core_model.dir/*(.data .data.*)
    __core_data_end = .;
  }
}
INSERT AFTER .data;
SECTIONS
{
  .core_image_bss (NOLOAD) : {
    __core_bss_start = .;
    *core_model.dir/*(.bss .bss.* COMMON)
    __core_bss_end = .;
  }
}
INSERT AFTER .bss;
