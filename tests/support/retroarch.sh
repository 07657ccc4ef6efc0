# RetroArch for a run in a test, keeping everything it writes in the work
# folder $work: no menu, no notifications, no sound, nothing saved on exit,
# and it quits when the core shuts down.
#   retroarch_home [LINE...]  HOME and XDG_CONFIG_HOME exported as
#                             $work/home, the core's files in $work/system,
#                             its settings in $work/retroarch.cfg, with the
#                             LINEs after them
retroarch_home() {
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home"
    mkdir -p "$HOME" "$work/system"
    {
        cat <<EOF
video_driver = "gl"
input_driver = "x"
audio_driver = "null"
menu_driver = "null"
video_font_enable = "false"
menu_enable_widgets = "false"
video_vsync = "false"
video_gpu_screenshot = "false"
config_save_on_exit = "false"
history_list_enable = "false"
load_dummy_on_core_shutdown = "false"
libretro_log_level = "0"
system_directory = "$work/system"
EOF
        printf '%s\n' "$@"
    } >"$work/retroarch.cfg"
}
