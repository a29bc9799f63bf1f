package vendor.zantu.hardware.camera.druvo;

parcelable DRUVOServiceResult {
    int eventCode;
    int[] intValues;
    long[] longValues;
}
