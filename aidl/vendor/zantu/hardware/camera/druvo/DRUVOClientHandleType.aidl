package vendor.zantu.hardware.camera.druvo;

parcelable DRUVOClientHandleType {
    long handle;
}
