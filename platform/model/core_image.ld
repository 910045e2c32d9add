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
/* The core's transient part (console/transient.h) on pages of its own, so
   that the runner can take it away from EXEC on, as the child's load does
   on DOS. */
SECTIONS
{
  .core_transient_text : ALIGN(4096) {
    __core_transient_text_start = .;
    *(transient.text)
    . = ALIGN(4096);
    __core_transient_text_end = .;
  }
}
INSERT AFTER .text;
SECTIONS
{
  .core_transient_rodata : ALIGN(4096) {
    __core_transient_rodata_start = .;
    *(transient.rodata)
    . = ALIGN(4096);
    __core_transient_rodata_end = .;
  }
}
INSERT AFTER .rodata;
SECTIONS
{
  .core_transient_data : ALIGN(4096) {
    __core_transient_data_start = .;
    *(transient.data)
    . = ALIGN(4096);
    __core_transient_data_end = .;
  }
}
INSERT AFTER .data;
