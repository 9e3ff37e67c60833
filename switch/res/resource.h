// Resource ids of Switch (shared by the resource script and the code).
#pragma once

// String table
#define IDS_APP_TITLE 103
#define IDC_SWITCH 109
#define IDS_PROJECTION_TITLE 200
#define IDS_PROJECTION_CLASS 201
#define IDS_QORRIN_TITLE 202
#define IDS_QORRIN_CLASS 203
#define IDS_INFO_CONNECTING 1200
#define IDS_INFO_DISCONNECTING 1201

// Dialogs and their controls
#define IDD_AUDIO_HINT 184
#define IDD_ONCONNECT 185
#define IDC_NO_SHOW_AGAIN 1000
#define IDC_TEXT_INFORMATION 1100

// Pattern icons: Off = unselected picture, On = selected picture
#define IDB_CLONE_LCD_DSUB_OFF 161
#define IDB_CLONE_LCD_DSUB_ON 162
#define IDB_CLONE_LCD_HDMI_OFF 163
#define IDB_CLONE_LCD_HDMI_ON 164
#define IDB_EXTEND_LCD_DSUB_OFF 167
#define IDB_EXTEND_LCD_DSUB_ON 168
#define IDB_EXTEND_LCD_HDMI_OFF 169
#define IDB_EXTEND_LCD_HDMI_ON 170
#define IDB_SINGLE_DSUB_OFF 173
#define IDB_SINGLE_DSUB_ON 174
#define IDB_SINGLE_HDMI_OFF 175
#define IDB_SINGLE_HDMI_ON 176
#define IDB_SINGLE_LCD_OFF 177
#define IDB_SINGLE_LCD_ON 178
#define IDB_EXTEND_DSUB_LCD_OFF 180
#define IDB_EXTEND_DSUB_LCD_ON 181
#define IDB_EXTEND_HDMI_LCD_OFF 182
#define IDB_EXTEND_HDMI_LCD_ON 183
#define IDB_CLONE_LCD_WIDI_ON 194
#define IDB_EXTEND_LCD_WIDI_ON 195
#define IDB_EXTEND_WIDI_LCD_ON 196
#define IDB_CLONE_LCD_WIDI_OFF 197
#define IDB_EXTEND_LCD_WIDI_OFF 198
#define IDB_EXTEND_WIDI_LCD_OFF 199
// Arrangements over every connected display (three or more)
#define IDB_CLONE_ALL_OFF 165
#define IDB_CLONE_ALL_ON 166
#define IDB_EXTEND_ALL_OFF 171
#define IDB_EXTEND_ALL_ON 172
#define IDB_EXTERNAL_ONLY_OFF 186
#define IDB_EXTERNAL_ONLY_ON 187

// Overlay background and resolution tiles
#define IDB_BACKGROUND 190
#define IDB_RESOLUTION_ON 191
#define IDB_RESOLUTION_OFF 192
