package vendor.zantu.hardware.motion;

parcelable Motions_event_t {
    int motionType;
    int[] motionData;
}
