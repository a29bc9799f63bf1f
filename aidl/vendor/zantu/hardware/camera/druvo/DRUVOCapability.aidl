package vendor.zantu.hardware.camera.druvo;

parcelable DRUVOCapability {
    int clientType;
    int[] values;
}
